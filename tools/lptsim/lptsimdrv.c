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

/* Emulates a parallel-port driver in memory and offers a second device to steer and inspect it.
   DriverEntry sets up the shared state in Sim and then creates the two devices;
   DispatchDeviceControl compares the device pointer and hands a request to ProtocolCall or
   ControlCall. Protocol records pass through BusRead or BusWrite to the simulated registers and
   are logged in a ring, which the control device reads back through ReadLog. Requests on both
   devices meet in Sim, whose spin lock guards the registers, the failure settings, the counters
   and the ring. */
#define LPTSIM_POOL_TAG 0x4C53504Cu /* "LPSL" */

/* One simulated port. The registers exist whether or not the port is
 * present; presence only decides what the protocol sees. */
typedef struct TSimPort {
    /* Only reported by the state query; address lookup goes through PORT_BASES, so changing this
       field would not move a port. */
    USHORT Base;
    UCHAR Data;
    UCHAR Control;
    UCHAR Status;
} TSimPort;

/* Lock guards whatever changes while requests run. Frequency and the Log pointer are set in
   DriverEntry before the devices exist. */
typedef struct TSimState {
    KSPIN_LOCK Lock;
    /* Presence mask, bit i for Port[i]: the value 5 (binary 101) means the first and third ports
       are present. */
    ULONG Ports;
    TSimPort Port[LPTSIM_PORT_COUNT];
    /* Well-formed protocol calls still to be failed with FailStatus; malformed calls do not use it
       up. */
    ULONG FailCount;
    NTSTATUS FailStatus;
    ULONG OpenHandles;
    ULONGLONG Calls;
    LARGE_INTEGER Frequency;
    LPTSIM_LOG_ENTRY* Log; /* ring of LPTSIM_LOG_CAPACITY entries */
    /* Entries written since the last clear or reset, not the number kept. Entry n lives in slot n
       % LPTSIM_LOG_CAPACITY, so this is also the number the next entry gets. */
    ULONGLONG LogTotal;
} TSimState;

static TSimState Sim;
/* The dispatch routines tell the two devices apart by comparing against this pointer. It is NULL
   whenever the device does not exist, which DeleteDevice relies on. */
static PDEVICE_OBJECT ProtocolDevice;
static PDEVICE_OBJECT ControlDevice;

static const USHORT PORT_BASES[LPTSIM_PORT_COUNT] = {BASE_LPT1, BASE_LPT2, BASE_LPT3};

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
    /* A reset reads the registry in the context of the calling process; OBJ_KERNEL_HANDLE keeps
       the handle out of that process's handle table. */
    InitializeObjectAttributes(&attributes, &keyName, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, NULL, NULL);
    if (!NT_SUCCESS(ZwOpenKey(&key, KEY_READ, &attributes)))
        return ports;
    /* A value too long for the buffer makes the query return a warning status, which NT_SUCCESS
       rejects, so the default stands in that case too. */
    if (NT_SUCCESS(
            ZwQueryValueKey(key, &valueName, KeyValuePartialInformation, &value, sizeof(value), &length)) &&
        value.info.Type == REG_DWORD && value.info.DataLength == sizeof(ULONG)) {
        ULONG raw;
        RtlCopyMemory(&raw, value.info.Data, sizeof(raw));
        /* Unknown bits are dropped here, whereas the set-ports request refuses them. A stored 0 is
           valid and means that no port is present. */
        ports = raw & LPTSIM_PORTS_ALL;
    }
    ZwClose(key);
    return ports;
}

/* Callers hold the lock. */
static void SimPowerOn(ULONG ports) {
    int i;
    /* OpenHandles is left out of this function on purpose of its meaning: a reset closes no
       handles, so their count must survive it. */
    Sim.Ports = ports;
    for (i = 0; i < LPTSIM_PORT_COUNT; ++i) {
        Sim.Port[i].Base = PORT_BASES[i];
        Sim.Port[i].Data = LPTSIM_POWER_ON_DATA;
        Sim.Port[i].Control = LPTSIM_POWER_ON_CONTROL;
        Sim.Port[i].Status = LPTSIM_POWER_ON_STATUS;
    }
    Sim.FailCount = 0;
    Sim.FailStatus = STATUS_SUCCESS;
    Sim.Calls = 0;
    /* Emptying the ring needs only the total; old entries stay in memory but are no longer
       reachable, because ReadLog stops at LogTotal. */
    Sim.LogTotal = 0;
}

/* The port a register's I/O address belongs to, and the register index in
 * it; -1 for an address outside the three ports. */
static int PortOfIoAddress(USHORT ioAddress, ULONG* reg) {
    int i;
    for (i = 0; i < LPTSIM_PORT_COUNT; ++i) {
        /* Each port spans eight addresses: base + 2 gives register 2, and base + 8 already lies
           outside the port. */
        if (ioAddress >= PORT_BASES[i] && ioAddress < PORT_BASES[i] + 8) {
            *reg = ioAddress - PORT_BASES[i];
            return i;
        }
    }
    return -1;
}

/* The same registers the program's direct path names. Every address byte
 * names a register of one of the three ports. */
static int PortOfAddressByte(UCHAR address, ULONG* reg) {
    return PortOfIoAddress(LptIoAddressOf(address), reg);
}

/* Maps a register index to its storage, or to NULL for indexes 3 to 7, which have none. The
   pointer leads into Sim, so callers may compute it without the lock but must hold the lock to use
   it. */
static UCHAR* RegisterOf(int port, ULONG reg) {
    switch (reg) {
    case 0:
        return &Sim.Port[port].Data;
    case 1:
        return &Sim.Port[port].Status;
    case 2:
        return &Sim.Port[port].Control;
    default:
        return NULL;
    }
}

/* A protocol read. The status register is an input and the model has no
 * registers beyond the control register: those read like an open bus. */
static UCHAR BusRead(UCHAR address, UCHAR* flags) {
    ULONG reg;
    int port = PortOfAddressByte(address, &reg);
    UCHAR* r = RegisterOf(port, reg);
    /* Absence is no error: the record reads as open bus, the call still succeeds, and only the log
       flag shows the difference. */
    if (!(Sim.Ports & (1u << port))) {
        *flags |= LPTSIM_FLAG_ABSENT;
        return LPTSIM_OPEN_BUS;
    }
    return r ? *r : LPTSIM_OPEN_BUS;
}

/* Stores data and control values. A write to any other register of a present port is dropped
   without a flag; only an absent port sets one. */
static void BusWrite(UCHAR address, UCHAR value, UCHAR* flags) {
    ULONG reg;
    int port = PortOfAddressByte(address, &reg);
    if (!(Sim.Ports & (1u << port))) {
        *flags |= LPTSIM_FLAG_ABSENT;
        return;
    }
    /* Writes to the status inputs are lost, as on the real port. */
    if (reg == 0)
        Sim.Port[port].Data = value;
    else if (reg == 2)
        Sim.Port[port].Control = value;
}

/* Callers hold the lock. */
static void LogTransfer(LONGLONG ticks, ULONG call, NTSTATUS status, ULONG records, UCHAR address,
                        UCHAR value, UCHAR kind, UCHAR flags) {
    /* Once the ring is full the oldest entry is overwritten: with capacity C, entry C lands in
       slot 0 again. */
    LPTSIM_LOG_ENTRY* e = &Sim.Log[Sim.LogTotal % LPTSIM_LOG_CAPACITY];
    e->Ticks = ticks;
    e->Call = call;
    e->Status = status;
    e->Records = records;
    e->Address = address;
    e->Value = value;
    e->Kind = kind;
    e->Flags = flags;
    ++Sim.LogTotal;
}

/* One call of the device protocol: a batch of two-byte records, read or
 * written in place in the system buffer. */
static NTSTATUS ProtocolCall(ULONG code, UCHAR* buffer, ULONG inLength, ULONG outLength,
                             ULONG_PTR* information) {
    KIRQL irql;
    /* Taken before the lock, so waiting for it is not counted in the time. Calls that compete for
       the lock may therefore appear in the log with ticks out of order; the call number gives the
       order of service. */
    LONGLONG ticks = KeQueryPerformanceCounter(NULL).QuadPart;
    UCHAR kind = code == IOCTL_LPT_READ    ? LPTSIM_KIND_READ
                 : code == IOCTL_LPT_WRITE ? LPTSIM_KIND_WRITE
                                           : LPTSIM_KIND_OTHER;
    /* Rounded down: 6 bytes are 3 records, while 5 bytes give 2 here and are then refused. The
       malformed call's log entry still carries that 2. */
    ULONG records = inLength / sizeof(struct TPortTransferRecord);
    NTSTATUS status = STATUS_SUCCESS;
    ULONG call;
    ULONG i;

    BOOLEAN wellFormed;

    *information = 0;
    /* The checks run before the lock and touch only the arguments. Reads need as much output as
       input, because the whole batch is returned with its values filled in. */
    if (kind == LPTSIM_KIND_OTHER)
        status = STATUS_INVALID_DEVICE_REQUEST;
    else if (inLength == 0 || inLength % sizeof(struct TPortTransferRecord) != 0 || buffer == NULL)
        status = STATUS_INVALID_PARAMETER;
    else if (kind == LPTSIM_KIND_READ && outLength < inLength)
        status = STATUS_BUFFER_TOO_SMALL;
    wellFormed = NT_SUCCESS(status);

    /* One lock hold covers the entire batch, so no other call or control request can change a
       register between two of its records. */
    KeAcquireSpinLock(&Sim.Lock, &irql);
    /* Numbering starts at 1 after a reset. The log keeps the low 32 bits of the 64-bit counter. */
    call = (ULONG)++Sim.Calls;
    if (!wellFormed) {
        /* A malformed call still leaves one entry, flagged as having no record, so that it can be
           seen in the log. */
        LogTransfer(ticks, call, status, records, 0, 0, kind, LPTSIM_FLAG_NO_RECORD);
    } else {
        /* An injected failure hits the whole call, not single records. With FailCount 2, the next
           two well-formed calls fail and the third is served normally. */
        if (Sim.FailCount > 0) {
            --Sim.FailCount;
            status = Sim.FailStatus;
        }
        for (i = 0; i < records; ++i) {
            UCHAR* record = buffer + 2 * i;
            UCHAR flags = 0;
            /* A failed call moves no data but is still logged record by record, with the value
               byte as the caller sent it and no absent flag, since presence was not looked at. */
            if (NT_SUCCESS(status)) {
                if (kind == LPTSIM_KIND_READ)
                    record[1] = BusRead(record[0], &flags);
                else
                    BusWrite(record[0], record[1], &flags);
            }
            /* Runs after the transfer, so a read logs the value it obtained and a write the value
               it was given. */
            LogTransfer(ticks, call, status, records, record[0], record[1], kind, flags);
        }
    }
    KeReleaseSpinLock(&Sim.Lock, irql);

    /* Information tells the I/O manager how many bytes to copy back to the caller. Writes and
       failed calls return none. */
    if (NT_SUCCESS(status) && kind == LPTSIM_KIND_READ)
        *information = inLength;
    return status;
}

/* Copies log entries from the number the caller names, or from 0 if the input is too short to hold
   one. A caller polls by passing First + Count of the previous reply as the next start. */
static NTSTATUS ReadLog(UCHAR* buffer, ULONG inLength, ULONG outLength, ULONG_PTR* information) {
    LPTSIM_LOG_HEADER header;
    LPTSIM_LOG_ENTRY* out = (LPTSIM_LOG_ENTRY*)(buffer + sizeof(header));
    ULONGLONG from = 0;
    ULONGLONG oldest;
    ULONG room;
    KIRQL irql;

    if (outLength < sizeof(header))
        return STATUS_BUFFER_TOO_SMALL;
    /* Input and output share the buffer, so the start number must be taken out before any output
       is written. */
    if (inLength >= sizeof(from))
        RtlCopyMemory(&from, buffer, sizeof(from));
    /* Whole entries only. The size check above keeps this unsigned subtraction from wrapping. */
    room = (outLength - sizeof(header)) / sizeof(LPTSIM_LOG_ENTRY);

    KeAcquireSpinLock(&Sim.Lock, &irql);
    /* With capacity C and a total of C + 3, entries 0 to 2 are overwritten and 3 is the oldest
       kept. */
    oldest = Sim.LogTotal > LPTSIM_LOG_CAPACITY ? Sim.LogTotal - LPTSIM_LOG_CAPACITY : 0;
    if (from < oldest)
        from = oldest;
    /* A start past the end, for instance one remembered from before a clear, yields an empty reply
       whose First equals Total. */
    if (from > Sim.LogTotal)
        from = Sim.LogTotal;
    /* First may be higher than the number asked for; the difference is how many entries the reader
       lost to overwriting. */
    header.First = from;
    header.Total = Sim.LogTotal;
    header.Frequency = Sim.Frequency.QuadPart;
    header.Capacity = LPTSIM_LOG_CAPACITY;
    header.Count = 0;
    /* Stops at whichever comes first, a full output or the end of the log: room for 10 with 4
       entries left copies 4. */
    while (header.Count < room && from + header.Count < Sim.LogTotal) {
        out[header.Count] = Sim.Log[(from + header.Count) % LPTSIM_LOG_CAPACITY];
        ++header.Count;
    }
    KeReleaseSpinLock(&Sim.Lock, irql);

    RtlCopyMemory(buffer, &header, sizeof(header));
    *information = sizeof(header) + header.Count * sizeof(LPTSIM_LOG_ENTRY);
    return STATUS_SUCCESS;
}

static NTSTATUS ControlCall(ULONG code, UCHAR* buffer, ULONG inLength, ULONG outLength,
                            ULONG_PTR* information) {
    KIRQL irql;
    NTSTATUS status = STATUS_SUCCESS;

    *information = 0;
    switch (code) {
    case IOCTL_LPTSIM_GET_STATE: {
        LPTSIM_STATE state;
        int i;
        if (outLength < sizeof(state))
            return STATUS_BUFFER_TOO_SMALL;
        /* Clears padding too, so that no leftover kernel stack bytes reach the caller with the
           reply. */
        RtlZeroMemory(&state, sizeof(state));
        KeAcquireSpinLock(&Sim.Lock, &irql);
        state.Ports = Sim.Ports;
        state.OpenHandles = Sim.OpenHandles;
        state.FailCount = Sim.FailCount;
        state.FailStatus = Sim.FailStatus;
        state.Calls = Sim.Calls;
        state.LogTotal = Sim.LogTotal;
        state.Frequency = Sim.Frequency.QuadPart;
        state.LogCapacity = LPTSIM_LOG_CAPACITY;
        for (i = 0; i < LPTSIM_PORT_COUNT; ++i) {
            state.Port[i].Base = Sim.Port[i].Base;
            state.Port[i].Present = (Sim.Ports >> i) & 1u;
            state.Port[i].Data = Sim.Port[i].Data;
            state.Port[i].Control = Sim.Port[i].Control;
            state.Port[i].Status = Sim.Port[i].Status;
        }
        KeReleaseSpinLock(&Sim.Lock, irql);
        RtlCopyMemory(buffer, &state, sizeof(state));
        *information = sizeof(state);
        return STATUS_SUCCESS;
    }
    case IOCTL_LPTSIM_SET_PORTS: {
        ULONG ports;
        if (inLength < sizeof(ports))
            return STATUS_INVALID_PARAMETER;
        RtlCopyMemory(&ports, buffer, sizeof(ports));
        if (ports & ~LPTSIM_PORTS_ALL)
            return STATUS_INVALID_PARAMETER;
        KeAcquireSpinLock(&Sim.Lock, &irql);
        /* Registers are left alone: a port that is removed and brought back still holds its
           earlier values. */
        Sim.Ports = ports;
        KeReleaseSpinLock(&Sim.Lock, irql);
        return STATUS_SUCCESS;
    }
    /* Both requests bypass the protocol: they reach registers of absent ports, leave no log entry,
       and a poke can set the status inputs, which a protocol write cannot. */
    case IOCTL_LPTSIM_PEEK:
    case IOCTL_LPTSIM_POKE: {
        LPTSIM_REGISTER r;
        ULONG reg;
        int port;
        UCHAR* target;
        if (inLength < sizeof(r) || (code == IOCTL_LPTSIM_PEEK && outLength < sizeof(r)))
            return STATUS_INVALID_PARAMETER;
        RtlCopyMemory(&r, buffer, sizeof(r));
        port = PortOfIoAddress(r.IoAddress, &reg);
        if (port < 0)
            return STATUS_INVALID_PARAMETER;
        target = RegisterOf(port, reg);
        if (target == NULL)
            return STATUS_INVALID_PARAMETER;
        KeAcquireSpinLock(&Sim.Lock, &irql);
        if (code == IOCTL_LPTSIM_PEEK)
            r.Value = *target;
        else
            *target = r.Value;
        KeReleaseSpinLock(&Sim.Lock, irql);
        if (code == IOCTL_LPTSIM_PEEK) {
            RtlCopyMemory(buffer, &r, sizeof(r));
            *information = sizeof(r);
        }
        return STATUS_SUCCESS;
    }
    case IOCTL_LPTSIM_SET_FAILURE: {
        LPTSIM_FAILURE f;
        if (inLength < sizeof(f))
            return STATUS_INVALID_PARAMETER;
        RtlCopyMemory(&f, buffer, sizeof(f));
        /* A success status would make the injected calls succeed without a
         * transfer, which no driver does. */
        if (f.Count > 0 && NT_SUCCESS(f.Status))
            return STATUS_INVALID_PARAMETER;
        KeAcquireSpinLock(&Sim.Lock, &irql);
        /* Replaces any remaining count instead of adding to it, so a count of 0 cancels pending
           failures. */
        Sim.FailCount = f.Count;
        Sim.FailStatus = f.Count > 0 ? f.Status : STATUS_SUCCESS;
        KeReleaseSpinLock(&Sim.Lock, irql);
        return STATUS_SUCCESS;
    }
    case IOCTL_LPTSIM_READ_LOG:
        return ReadLog(buffer, inLength, outLength, information);
    case IOCTL_LPTSIM_CLEAR_LOG:
        KeAcquireSpinLock(&Sim.Lock, &irql);
        /* Only the log restarts at entry 0; the call counter runs on, so call numbers stay
           distinct across a clear. */
        Sim.LogTotal = 0;
        KeReleaseSpinLock(&Sim.Lock, irql);
        return STATUS_SUCCESS;
    case IOCTL_LPTSIM_RESET: {
        /* The registry is read at passive level, before the lock. */
        ULONG ports = ReadRegistryPorts();
        KeAcquireSpinLock(&Sim.Lock, &irql);
        SimPowerOn(ports);
        KeReleaseSpinLock(&Sim.Lock, irql);
        return STATUS_SUCCESS;
    }
    default:
        status = STATUS_INVALID_DEVICE_REQUEST;
    }
    return status;
}

/* The status is returned from the parameter because the IRP may be gone once IoCompleteRequest has
   been called. */
static NTSTATUS Complete(PIRP irp, NTSTATUS status, ULONG_PTR information) {
    irp->IoStatus.Status = status;
    irp->IoStatus.Information = information;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

/* Serves create, cleanup and close. Cleanup changes no count, so a handle adds one at create and
   takes one off at close; control channel handles are not counted. */
static NTSTATUS NTAPI DispatchCreateClose(PDEVICE_OBJECT device, PIRP irp) {
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    if (device == ProtocolDevice) {
        KIRQL irql;
        KeAcquireSpinLock(&Sim.Lock, &irql);
        if (stack->MajorFunction == IRP_MJ_CREATE)
            ++Sim.OpenHandles;
        else if (stack->MajorFunction == IRP_MJ_CLOSE && Sim.OpenHandles > 0)
            --Sim.OpenHandles;
        KeReleaseSpinLock(&Sim.Lock, irql);
    }
    return Complete(irp, STATUS_SUCCESS, 0);
}

static NTSTATUS NTAPI DispatchDeviceControl(PDEVICE_OBJECT device, PIRP irp) {
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    ULONG code = stack->Parameters.DeviceIoControl.IoControlCode;
    ULONG inLength = stack->Parameters.DeviceIoControl.InputBufferLength;
    ULONG outLength = stack->Parameters.DeviceIoControl.OutputBufferLength;
    UCHAR* buffer = (UCHAR*)irp->AssociatedIrp.SystemBuffer;
    ULONG_PTR information = 0;
    NTSTATUS status;

    /* The protocol path does its own NULL check, so that a bad call is still counted and logged. */
    if (device == ProtocolDevice) {
        status = ProtocolCall(code, buffer, inLength, outLength, &information);
    } else if (buffer == NULL && (inLength > 0 || outLength > 0)) {
        status = STATUS_INVALID_PARAMETER;
    } else {
        status = ControlCall(code, buffer, inLength, outLength, &information);
    }
    return Complete(irp, status, information);
}

/* Undoes CreateDevice. Doing nothing for NULL lets DriverUnload also clean up after a DriverEntry
   that got only partway. */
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
    /* The devices go before the log, since protocol calls arriving through them write to it. */
    DeleteDevice(&ControlDevice, LPTSIM_KERNEL_CONTROL_DOS_NAME);
    DeleteDevice(&ProtocolDevice, LPT_KERNEL_DOS_NAME);
    if (Sim.Log != NULL) {
        ExFreePoolWithTag(Sim.Log, LPTSIM_POOL_TAG);
        Sim.Log = NULL;
    }
}

/* Creates a device and its DOS name together or not at all: on failure *device is NULL and nothing
   is left to delete. */
static NTSTATUS CreateDevice(PDRIVER_OBJECT driver, const WCHAR* deviceName, const WCHAR* dosName,
                             PDEVICE_OBJECT* device) {
    UNICODE_STRING name;
    UNICODE_STRING link;
    NTSTATUS status;

    RtlInitUnicodeString(&name, deviceName);
    /* No device extension is requested because both devices keep their state in Sim. The device is
       not exclusive, so several handles can be open at once. */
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
    (void)registryPath;

    KeInitializeSpinLock(&Sim.Lock);
    /* The service host may keep the image mapped from an earlier load, and
       with it the handles counted then. */
    Sim.OpenHandles = 0;
    KeQueryPerformanceCounter(&Sim.Frequency);
    /* Must be nonpaged: the ring is accessed while the spin lock is held, at DISPATCH_LEVEL, where
       a page fault cannot be serviced. */
    Sim.Log = (LPTSIM_LOG_ENTRY*)ExAllocatePoolWithTag(
        NonPagedPool, LPTSIM_LOG_CAPACITY * sizeof(LPTSIM_LOG_ENTRY), LPTSIM_POOL_TAG);
    if (Sim.Log == NULL)
        return STATUS_INSUFFICIENT_RESOURCES;
    /* No lock is needed yet, as no device exists through which a request could arrive. */
    SimPowerOn(ReadRegistryPorts());

    driver->MajorFunction[IRP_MJ_CREATE] = DispatchCreateClose;
    driver->MajorFunction[IRP_MJ_CLEANUP] = DispatchCreateClose;
    driver->MajorFunction[IRP_MJ_CLOSE] = DispatchCreateClose;
    driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = DispatchDeviceControl;
    driver->DriverUnload = DriverUnload;

    status = CreateDevice(driver, LPT_KERNEL_DEVICE_NAME, LPT_KERNEL_DOS_NAME, &ProtocolDevice);
    if (NT_SUCCESS(status))
        status =
            CreateDevice(driver, LPTSIM_KERNEL_CONTROL_NAME, LPTSIM_KERNEL_CONTROL_DOS_NAME, &ControlDevice);
    /* Windows does not call the unload routine of a driver whose DriverEntry fails, so the log and
       any device already created must be released here. */
    if (!NT_SUCCESS(status))
        DriverUnload(driver);
    return status;
}
