/*
 * The device protocol of the LPT access driver: the device name, the two
 * control codes and the transfer record. The port unit and the simulator
 * both include this header, so the protocol exists once.
 *
 * Plain C, no <windows.h>: the values are written out rather than built with
 * CTL_CODE so that the portable layers can use them too.
 */
#ifndef LPTPROTO_H
#define LPTPROTO_H

/* File name under which the device is opened: \\.\LptAccessAgent */
#define LPT_DEVICE_NAME "\\\\.\\LptAccessAgent"
/* Kernel object names the driver creates. */
#define LPT_KERNEL_DEVICE_NAME L"\\Device\\LptAccessAgent"
#define LPT_KERNEL_DOS_NAME L"\\DosDevices\\LptAccessAgent"

/* CTL_CODE(FILE_DEVICE_UNKNOWN, 0x14, METHOD_BUFFERED, FILE_ANY_ACCESS) */
#define IOCTL_LPT_READ 0x00220050u
/* CTL_CODE(FILE_DEVICE_UNKNOWN, 0x18, METHOD_BUFFERED, FILE_ANY_ACCESS) */
#define IOCTL_LPT_WRITE 0x00220060u

/* Address byte: bits 7..4 the port selector (1, 2, 3), bits 2..0 the
 * register index. Selector 1 is the port at $3BC, 2 at $378, 3 at $278. */
#define LPT_SELECTOR_SHIFT 4
#define LPT_REGISTER_MASK 0x07u

/* I/O bases of the three standard parallel ports. */
#define BASE_LPT1 0x3BCu
#define BASE_LPT2 0x378u
#define BASE_LPT3 0x278u

/* The register an address byte names, as the driver resolves it: selector 1
 * the port at $3BC, 2 the one at $378, every other selector the one at $278;
 * bit 3 is ignored. */
static inline unsigned short LptIoAddressOf(unsigned char address) {
    unsigned int selector = (unsigned int)address >> LPT_SELECTOR_SHIFT;
    unsigned int base = selector == 1 ? BASE_LPT1 : selector == 2 ? BASE_LPT2 : BASE_LPT3;
    return (unsigned short)(base + (address & LPT_REGISTER_MASK));
}

/* The most records one call may carry. The driver serves a batch whole,
 * holding every other caller meanwhile; a longer batch is refused at once
 * with invalid parameter, and the port unit never sends one. */
#define LPT_MAX_BATCH 4096u

/* One record of a batch: two bytes, no padding. */
struct TPortTransferRecord {
    unsigned char Address;
    unsigned char Value;
};

#endif
