/*
 * LPT simulator: a kernel-mode driver that answers the LPT access driver's
 * device protocol over three simulated parallel ports, so that the program
 * can register, start, open and drive "LPTWDMIO.SYS" on machines without a
 * parallel port. A second device, the control channel, lets people and tests
 * choose which ports exist, set the status inputs, look at the registers,
 * make protocol calls fail and read the log of every transfer.
 */
#include <ntddk.h>

#include "lptproto.h"
#include "lptsimctl.h"
#include "lptsimreq.h"

#define LPTSIM_POOL_TAG 0x4C53504Cu /* "LPSL" */

static KSPIN_LOCK SimLock;
static TSimState Sim;
static PDEVICE_OBJECT ProtocolDevice;
static PDEVICE_OBJECT ControlDevice;

/* The handling's statuses are the kernel's own. */
_Static_assert(LPTSIM_STATUS_INVALID_PARAMETER == STATUS_INVALID_PARAMETER, "one status set");
_Static_assert(LPTSIM_STATUS_INVALID_DEVICE_REQUEST == STATUS_INVALID_DEVICE_REQUEST, "one status set");
_Static_assert(LPTSIM_STATUS_BUFFER_TOO_SMALL == STATUS_BUFFER_TOO_SMALL, "one status set");
_Static_assert(LPTSIM_STATUS_DELETE_PENDING == STATUS_DELETE_PENDING, "one status set");

/* Presence as the registry gives it, the default when the key or the value
 * is missing or of another type. */
static ULONG ReadRegistryPorts(void) {
    UNICODE_STRING keyName;
    UNICODE_STRING valueName;
    OBJECT_ATTRIBUTES attributes;
    HANDLE key;
    ULONG ports = LPTSIM_PORTS_DEFAULT;
    /* KEY_VALUE_PARTIAL_INFORMATION ends in a one-byte array: room for a DWORD. */
    union {
        KEY_VALUE_PARTIAL_INFORMATION info;
        UCHAR bytes[sizeof(KEY_VALUE_PARTIAL_INFORMATION) + sizeof(ULONG)];
    } value;
    ULONG length = 0;

    RtlInitUnicodeString(&keyName, LPTSIM_REGISTRY_KEY);
    RtlInitUnicodeString(&valueName, LPTSIM_REGISTRY_VALUE);
    InitializeObjectAttributes(&attributes, &keyName, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, NULL, NULL);
    if (!NT_SUCCESS(ZwOpenKey(&key, KEY_READ, &attributes)))
        return ports;
    if (NT_SUCCESS(
            ZwQueryValueKey(key, &valueName, KeyValuePartialInformation, &value, sizeof(value), &length)) &&
        value.info.Type == REG_DWORD && value.info.DataLength == sizeof(ULONG)) {
        ULONG raw;
        RtlCopyMemory(&raw, value.info.Data, sizeof(raw));
        ports = raw & LPTSIM_PORTS_ALL;
    }
    ZwClose(key);
    return ports;
}

static unsigned HostLock(void* context) {
    KIRQL irql;
    (void)context;
    KeAcquireSpinLock(&SimLock, &irql);
    return irql;
}

static void HostUnlock(void* context, unsigned token) {
    (void)context;
    KeReleaseSpinLock(&SimLock, (KIRQL)token);
}

static long long HostNow(void* context) {
    (void)context;
    return KeQueryPerformanceCounter(NULL).QuadPart;
}

static unsigned HostRegistryPorts(void* context) {
    (void)context;
    return ReadRegistryPorts();
}

static void HostPause(void* context) {
    LARGE_INTEGER interval;
    (void)context;
    interval.QuadPart = -10000; /* 1 ms, relative */
    KeDelayExecutionThread(KernelMode, FALSE, &interval);
}

static const TSimHost Host = {NULL, HostLock, HostUnlock, HostNow, HostRegistryPorts, HostPause};

static NTSTATUS Complete(PIRP irp, NTSTATUS status, ULONG_PTR information) {
    irp->IoStatus.Status = status;
    irp->IoStatus.Information = information;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

static int DeviceKind(PDEVICE_OBJECT device) {
    return device == ProtocolDevice ? LPTSIM_DEVICE_PROTOCOL : LPTSIM_DEVICE_CONTROL;
}

static NTSTATUS NTAPI DispatchCreateClose(PDEVICE_OBJECT device, PIRP irp) {
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    NTSTATUS status = STATUS_SUCCESS;
    if (stack->MajorFunction == IRP_MJ_CREATE || stack->MajorFunction == IRP_MJ_CLOSE)
        status = LptSimOpenClose(&Sim, DeviceKind(device), stack->MajorFunction == IRP_MJ_CREATE);
    return Complete(irp, status, 0);
}

static NTSTATUS NTAPI DispatchDeviceControl(PDEVICE_OBJECT device, PIRP irp) {
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    unsigned information = 0;
    NTSTATUS status = LptSimDeviceControl(
        &Sim, DeviceKind(device), stack->Parameters.DeviceIoControl.IoControlCode,
        (unsigned char*)irp->AssociatedIrp.SystemBuffer, stack->Parameters.DeviceIoControl.InputBufferLength,
        stack->Parameters.DeviceIoControl.OutputBufferLength, &information);
    return Complete(irp, status, information);
}

static void DeleteDevice(PDEVICE_OBJECT* device, const WCHAR* dosName) {
    UNICODE_STRING name;
    if (*device == NULL)
        return;
    RtlInitUnicodeString(&name, dosName);
    IoDeleteSymbolicLink(&name);
    IoDeleteDevice(*device);
    *device = NULL;
}

static void NTAPI DriverUnload(PDRIVER_OBJECT driver) {
    (void)driver;
    /* A request still inside the handling may be writing to the log. */
    LptSimRundown(&Sim);
    DeleteDevice(&ControlDevice, LPTSIM_KERNEL_CONTROL_DOS_NAME);
    DeleteDevice(&ProtocolDevice, LPT_KERNEL_DOS_NAME);
    if (Sim.Log != NULL) {
        ExFreePoolWithTag(Sim.Log, LPTSIM_POOL_TAG);
        Sim.Log = NULL;
    }
}

static NTSTATUS CreateDevice(PDRIVER_OBJECT driver, const WCHAR* deviceName, const WCHAR* dosName,
                             PDEVICE_OBJECT* device) {
    UNICODE_STRING name;
    UNICODE_STRING link;
    NTSTATUS status;

    RtlInitUnicodeString(&name, deviceName);
    status = IoCreateDevice(driver, 0, &name, FILE_DEVICE_UNKNOWN, 0, FALSE, device);
    if (!NT_SUCCESS(status)) {
        *device = NULL;
        return status;
    }
    RtlInitUnicodeString(&link, dosName);
    status = IoCreateSymbolicLink(&link, &name);
    if (!NT_SUCCESS(status)) {
        IoDeleteDevice(*device);
        *device = NULL;
    }
    return status;
}

NTSTATUS NTAPI DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath) {
    NTSTATUS status;
    LARGE_INTEGER frequency;
    LPTSIM_LOG_ENTRY* log;
    (void)registryPath;

    KeInitializeSpinLock(&SimLock);
    KeQueryPerformanceCounter(&frequency);
    log = (LPTSIM_LOG_ENTRY*)ExAllocatePoolWithTag(
        NonPagedPool, LPTSIM_LOG_CAPACITY * sizeof(LPTSIM_LOG_ENTRY), LPTSIM_POOL_TAG);
    if (log == NULL)
        return STATUS_INSUFFICIENT_RESOURCES;
    /* The service host may keep the image mapped from an earlier load, and
       with it the state of then: all of it starts again. */
    LptSimInit(&Sim, &Host, log, frequency.QuadPart, ReadRegistryPorts());

    driver->MajorFunction[IRP_MJ_CREATE] = DispatchCreateClose;
    driver->MajorFunction[IRP_MJ_CLEANUP] = DispatchCreateClose;
    driver->MajorFunction[IRP_MJ_CLOSE] = DispatchCreateClose;
    driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = DispatchDeviceControl;
    driver->DriverUnload = DriverUnload;

    status = CreateDevice(driver, LPT_KERNEL_DEVICE_NAME, LPT_KERNEL_DOS_NAME, &ProtocolDevice);
    if (NT_SUCCESS(status))
        status =
            CreateDevice(driver, LPTSIM_KERNEL_CONTROL_NAME, LPTSIM_KERNEL_CONTROL_DOS_NAME, &ControlDevice);
    if (!NT_SUCCESS(status))
        DriverUnload(driver);
    return status;
}
