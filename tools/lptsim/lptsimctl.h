/*
 * The control channel of the LPT simulator: a second device beside the
 * driver's protocol device, through which people, scripts and tests set up
 * the simulated ports and read what the program did to them. The driver and
 * lptsim.exe both include this header.
 *
 * Plain C with fixed-width fields and no <windows.h>, so it builds in kernel
 * mode, in user mode and on both architectures with the same layout.
 */
#ifndef LPTSIMCTL_H
#define LPTSIMCTL_H

/* File name of the control channel: \\.\LptSimControl */
#define LPTSIM_CONTROL_NAME "\\\\.\\LptSimControl"
#define LPTSIM_KERNEL_CONTROL_NAME L"\\Device\\LptSimControl"
#define LPTSIM_KERNEL_CONTROL_DOS_NAME L"\\DosDevices\\LptSimControl"

/* Presence at load: HKLM\SOFTWARE\LptSim, value Ports (REG_DWORD). */
#define LPTSIM_REGISTRY_KEY L"\\Registry\\Machine\\SOFTWARE\\LptSim"
#define LPTSIM_REGISTRY_VALUE L"Ports"

/* Presence bits, one per simulated port. */
#define LPTSIM_PORT_3BC 0x1u
#define LPTSIM_PORT_378 0x2u
#define LPTSIM_PORT_278 0x4u
#define LPTSIM_PORTS_ALL 0x7u
#define LPTSIM_PORTS_DEFAULT LPTSIM_PORT_378
#define LPTSIM_PORT_COUNT 3

/* Register values after load and after a reset. The status inputs idle the
 * way an unconnected port's pull-ups leave them: neither $00 nor $FF. */
#define LPTSIM_POWER_ON_DATA 0x00u
#define LPTSIM_POWER_ON_CONTROL 0x00u
#define LPTSIM_POWER_ON_STATUS 0x78u
/* What a read of an absent port, or of a register the model lacks, gives. */
#define LPTSIM_OPEN_BUS 0xFFu

/* Number of transfers the log keeps; older ones are overwritten. */
#define LPTSIM_LOG_CAPACITY 65536u

/* Control codes: CTL_CODE(FILE_DEVICE_UNKNOWN, function, METHOD_BUFFERED,
 * FILE_ANY_ACCESS), functions 0x900 upwards, listed in LPTSIM_CONTROL_CODES
 * below. Input and output per code:
 *   GET_STATE     in: none                out: LPTSIM_STATE
 *   SET_PORTS     in: unsigned int mask   out: none
 *   PEEK          in: LPTSIM_REGISTER     out: LPTSIM_REGISTER (Value filled)
 *   POKE          in: LPTSIM_REGISTER     out: none (base+1 sets the status inputs)
 *   SET_FAILURE   in: LPTSIM_FAILURE      out: none (Count 0 ends an injection)
 *   READ_LOG      in: optional unsigned long long, the first entry wanted
 *                 out: LPTSIM_LOG_HEADER followed by as many entries as fit
 *   CLEAR_LOG     in: none                out: none
 *   RESET         in: none                out: none
 *   SET_FAILURE_RATE in: LPTSIM_FAILURE_RATE out: none (PerMille 0 ends it)
 *   SET_PLUG      in: LPTSIM_PLUG         out: none (Plug 0 and no fault: nothing on the port)
 *   SET_QUIRK     in: unsigned int quirk  out: none (LPTSIM_QUIRK_NONE ends it)
 * PEEK and POKE reach the registers of a port whether it is present or not,
 * and neither is logged. RESET re-reads the registry presence, restores the
 * power-on registers, ends any failure injection, takes the plug off, ends
 * a quirk, clears the log and the call counter. */
#define LPTSIM_CONTROL_CODES(X)                                                                              \
    X(GET_STATE, 0x00222400u, GetState)                                                                      \
    X(SET_PORTS, 0x00222404u, SetPorts)                                                                      \
    X(PEEK, 0x00222408u, Peek)                                                                               \
    X(POKE, 0x0022240Cu, Poke)                                                                               \
    X(SET_FAILURE, 0x00222410u, SetFailure)                                                                  \
    X(READ_LOG, 0x00222414u, ReadLog)                                                                        \
    X(CLEAR_LOG, 0x00222418u, ClearLog)                                                                      \
    X(RESET, 0x0022241Cu, Reset)                                                                             \
    X(SET_FAILURE_RATE, 0x00222420u, SetFailureRate)                                                         \
    X(SET_PLUG, 0x00222424u, SetPlug)                                                                        \
    X(SET_QUIRK, 0x00222428u, SetQuirk)

/* The codes above, one list: each row its name after IOCTL_LPTSIM_, its
 * value and the handler of lptsimreq.c that serves it. The handlers, the
 * request fuzzer, simfeed's model and the request tests are all made from
 * it, in its order (new codes go at the end: the fuzzer's seeds pick codes
 * by their place). */
#define LPTSIM_CODE_CONSTANT(name, value, handler) IOCTL_LPTSIM_##name = value,
enum { LPTSIM_CONTROL_CODES(LPTSIM_CODE_CONSTANT) };
#undef LPTSIM_CODE_CONSTANT
#define LPTSIM_CODE_VALUE(name, value, handler) value,

/* One register, named by its I/O address (base + 0 data, 1 status, 2 control). */
typedef struct LPTSIM_REGISTER {
    unsigned short IoAddress;
    unsigned char Value;
    unsigned char Reserved;
} LPTSIM_REGISTER;

/* The next Count protocol calls complete with Status (an NTSTATUS) and leave
 * their buffers untouched. A Win32 error code E is reachable as the status
 * LPTSIM_STATUS_FROM_WIN32(E), which the caller's GetLastError reports as E. */
typedef struct LPTSIM_FAILURE {
    unsigned int Count;
    int Status;
} LPTSIM_FAILURE;
#define LPTSIM_STATUS_FROM_WIN32(e) ((int)(0xC0070000u | ((unsigned int)(e)&0xFFFFu)))

/* Each protocol call that the count above does not fail fails with Status
 * at a rate of PerMille in 1000, for as long as a run lasts: a driver that
 * fails now and then rather than a burst. The draws come from a generator
 * seeded with Seed, so that a run can be repeated and a model can follow it
 * (LptSimFailureDraws). */
typedef struct LPTSIM_FAILURE_RATE {
    unsigned int PerMille; /* 0 to 1000 */
    int Status;
    unsigned int Seed;
    unsigned int Reserved;
} LPTSIM_FAILURE_RATE;
#define LPTSIM_FAILURE_RATE_MAX 1000u

/* One draw of the failure rate: advances the generator and tells whether
 * this call fails. */
static inline int LptSimFailureDraws(unsigned int* random, unsigned int perMille) {
    *random = *random * 1664525u + 1013904223u;
    return (*random >> 16) % LPTSIM_FAILURE_RATE_MAX < perMille;
}

/* A loopback plug on every simulated port: the status inputs follow the
 * outputs as its wires do (lptpins.h: Plug is 1 plus the plug's place in
 * LPT_PLUGS, 0 for none), with a fault on the lines (LPT_FAULT_*: Pin stuck
 * at a level, or Pin and Other shorted). The protocol's reads of the status
 * register, peeks and the state show the inputs so; a poke of base+1 sets
 * what they idle at. */
typedef struct LPTSIM_PLUG {
    unsigned char Plug;
    unsigned char Fault;
    unsigned char Pin;
    unsigned char Other;
} LPTSIM_PLUG;

/* A driver that serves the protocol otherwise on purpose. */
#define LPTSIM_QUIRK_NONE 0u
/* A write reaches the register after the one its address byte names (data
 * to status, where it is lost; control to base+3, which the model lacks). */
#define LPTSIM_QUIRK_WRITE_ELSEWHERE 1u
/* A read leaves the value byte as it was sent. */
#define LPTSIM_QUIRK_READ_UNCHANGED 2u
/* Of a batch only the first record is done; the others are left as sent. */
#define LPTSIM_QUIRK_FIRST_RECORD_ONLY 3u
#define LPTSIM_QUIRK_LAST LPTSIM_QUIRK_FIRST_RECORD_ONLY

typedef struct LPTSIM_PORT_STATE {
    unsigned short Base;
    unsigned char Present;
    unsigned char Data;
    unsigned char Control;
    unsigned char Status;
    unsigned char Reserved[2];
} LPTSIM_PORT_STATE;

typedef struct LPTSIM_STATE {
    unsigned int Ports;          /* presence bits */
    unsigned int OpenHandles;    /* handles open on the protocol device now */
    unsigned int FailCount;      /* protocol calls still to fail */
    int FailStatus;              /* the status they fail with */
    unsigned long long Calls;    /* protocol calls since load or reset */
    unsigned long long LogTotal; /* transfers logged since load or the last clear */
    long long Frequency;         /* performance-counter ticks per second */
    unsigned int LogCapacity;
    unsigned int FailPerMille;                 /* the failure rate, 0 when none */
    LPTSIM_PORT_STATE Port[LPTSIM_PORT_COUNT]; /* $3BC, $378, $278 */
} LPTSIM_STATE;

/* Kind of a logged transfer. */
#define LPTSIM_KIND_OTHER 0u /* a control code the protocol does not know */
#define LPTSIM_KIND_READ 1u
#define LPTSIM_KIND_WRITE 2u

/* Flags of a logged transfer. */
#define LPTSIM_FLAG_NO_RECORD 0x1u /* a call refused before any record: Address and Value are 0 */
#define LPTSIM_FLAG_ABSENT 0x2u    /* the record named a port that is not present */
#define LPTSIM_FLAG_UNSERVED 0x4u  /* a quirk left the record undone */

/* One record of one protocol call. The records of a batch share Ticks and
 * Call; Value is the byte written, or the byte returned by a read. */
typedef struct LPTSIM_LOG_ENTRY {
    long long Ticks;      /* KeQueryPerformanceCounter at the call */
    unsigned int Call;    /* number of the protocol call since load or reset, from 1 */
    int Status;           /* NTSTATUS the call completed with */
    unsigned int Records; /* records in the call */
    unsigned char Address;
    unsigned char Value;
    unsigned char Kind;
    unsigned char Flags;
} LPTSIM_LOG_ENTRY;

typedef struct LPTSIM_LOG_HEADER {
    unsigned long long First; /* index of the first entry returned, counted since the last clear */
    unsigned long long Total; /* transfers logged since the last clear; the oldest kept is
                                 Total - min(Total, Capacity) */
    long long Frequency;      /* performance-counter ticks per second */
    unsigned int Count;       /* entries following this header */
    unsigned int Capacity;
} LPTSIM_LOG_HEADER;

#ifdef __cplusplus
static_assert(sizeof(LPTSIM_REGISTER) == 4, "control records keep one layout");
static_assert(sizeof(LPTSIM_PLUG) == 4, "control records keep one layout");
static_assert(sizeof(LPTSIM_PORT_STATE) == 8, "control records keep one layout");
static_assert(sizeof(LPTSIM_LOG_ENTRY) == 24, "control records keep one layout");
static_assert(sizeof(LPTSIM_LOG_HEADER) == 32, "control records keep one layout");
static_assert(sizeof(LPTSIM_STATE) == 72, "control records keep one layout");
#else
_Static_assert(sizeof(LPTSIM_LOG_ENTRY) == 24, "control records keep one layout");
_Static_assert(sizeof(LPTSIM_STATE) == 72, "control records keep one layout");
#endif

#endif
