/*
 * The LPT simulator's handling of requests, kernel-free: see lptsimreq.h.
 */
#include "lptsimreq.h"

#include "lptproto.h"

#define SIM_SUCCESS(status) ((status) >= 0)

static const unsigned short PORT_BASES[LPTSIM_PORT_COUNT] = {BASE_LPT1, BASE_LPT2, BASE_LPT3};

static unsigned Lock(TSimState* sim) {
    return sim->Host->Lock(sim->Host->Context);
}

static void Unlock(TSimState* sim, unsigned token) {
    sim->Host->Unlock(sim->Host->Context, token);
}

/* No C library here: the builtins become inline moves, or calls to the
 * kernel's own memcpy and memset. */
#define CopyBytes(to, from, size) __builtin_memcpy((to), (from), (size))
#define ZeroBytes(to, size) __builtin_memset((to), 0, (size))

/* Callers hold the lock, or own the state alone. */
static void SimPowerOn(TSimState* sim, unsigned ports) {
    int i;
    sim->Ports = ports;
    for (i = 0; i < LPTSIM_PORT_COUNT; ++i) {
        sim->Port[i].Base = PORT_BASES[i];
        sim->Port[i].Data = LPTSIM_POWER_ON_DATA;
        sim->Port[i].Control = LPTSIM_POWER_ON_CONTROL;
        sim->Port[i].Status = LPTSIM_POWER_ON_STATUS;
    }
    sim->FailCount = 0;
    sim->FailStatus = LPTSIM_STATUS_SUCCESS;
    sim->FailPerMille = 0;
    sim->FailRateStatus = LPTSIM_STATUS_SUCCESS;
    sim->Calls = 0;
    sim->LogTotal = 0;
}

void LptSimInit(TSimState* sim, const TSimHost* host, LPTSIM_LOG_ENTRY* log, long long frequency,
                unsigned ports) {
    ZeroBytes(sim, sizeof(*sim));
    sim->Host = host;
    sim->Log = log;
    sim->Frequency = frequency;
    SimPowerOn(sim, ports);
}

/* The port a register's I/O address belongs to, and the register index in
 * it; -1 for an address outside the three ports. */
static int PortOfIoAddress(unsigned short ioAddress, unsigned* reg) {
    int i;
    for (i = 0; i < LPTSIM_PORT_COUNT; ++i) {
        if (ioAddress >= PORT_BASES[i] && ioAddress < PORT_BASES[i] + 8) {
            *reg = ioAddress - PORT_BASES[i];
            return i;
        }
    }
    return -1;
}

/* The same registers the program's direct path names. Every address byte
 * names a register of one of the three ports. */
static int PortOfAddressByte(unsigned char address, unsigned* reg) {
    return PortOfIoAddress(LptIoAddressOf(address), reg);
}

static unsigned char* RegisterOf(TSimState* sim, int port, unsigned reg) {
    switch (reg) {
    case 0:
        return &sim->Port[port].Data;
    case 1:
        return &sim->Port[port].Status;
    case 2:
        return &sim->Port[port].Control;
    default:
        return 0;
    }
}

/* A protocol read. The status register is an input and the model has no
 * registers beyond the control register: those read like an open bus. */
static unsigned char BusRead(TSimState* sim, unsigned char address, unsigned char* flags) {
    unsigned reg;
    int port = PortOfAddressByte(address, &reg);
    unsigned char* r = RegisterOf(sim, port, reg);
    if (!(sim->Ports & (1u << port))) {
        *flags |= LPTSIM_FLAG_ABSENT;
        return LPTSIM_OPEN_BUS;
    }
    return r ? *r : LPTSIM_OPEN_BUS;
}

static void BusWrite(TSimState* sim, unsigned char address, unsigned char value, unsigned char* flags) {
    unsigned reg;
    int port = PortOfAddressByte(address, &reg);
    if (!(sim->Ports & (1u << port))) {
        *flags |= LPTSIM_FLAG_ABSENT;
        return;
    }
    /* Writes to the status inputs are lost, as on the real port. */
    if (reg == 0)
        sim->Port[port].Data = value;
    else if (reg == 2)
        sim->Port[port].Control = value;
}

/* Callers hold the lock. */
static void LogTransfer(TSimState* sim, long long ticks, unsigned call, int status, unsigned records,
                        unsigned char address, unsigned char value, unsigned char kind, unsigned char flags) {
    LPTSIM_LOG_ENTRY* e = &sim->Log[sim->LogTotal % LPTSIM_LOG_CAPACITY];
    e->Ticks = ticks;
    e->Call = call;
    e->Status = status;
    e->Records = records;
    e->Address = address;
    e->Value = value;
    e->Kind = kind;
    e->Flags = flags;
    ++sim->LogTotal;
}

/* One call of the device protocol: a batch of two-byte records, read or
 * written in place in the system buffer. */
static int ProtocolCall(TSimState* sim, unsigned code, unsigned char* buffer, unsigned inLength,
                        unsigned outLength, unsigned* information) {
    unsigned token;
    long long ticks = sim->Host->Now(sim->Host->Context);
    unsigned char kind = code == IOCTL_LPT_READ    ? LPTSIM_KIND_READ
                         : code == IOCTL_LPT_WRITE ? LPTSIM_KIND_WRITE
                                                   : LPTSIM_KIND_OTHER;
    unsigned records = inLength / sizeof(struct TPortTransferRecord);
    int status = LPTSIM_STATUS_SUCCESS;
    unsigned call;
    unsigned i;
    int wellFormed;

    *information = 0;
    if (kind == LPTSIM_KIND_OTHER)
        status = LPTSIM_STATUS_INVALID_DEVICE_REQUEST;
    else if (inLength == 0 || inLength % sizeof(struct TPortTransferRecord) != 0 || buffer == 0)
        status = LPTSIM_STATUS_INVALID_PARAMETER;
    /* A batch is served under the lock: a longer one than the protocol
     * allows would hold every other caller meanwhile. */
    else if (records > LPT_MAX_BATCH)
        status = LPTSIM_STATUS_INVALID_PARAMETER;
    else if (kind == LPTSIM_KIND_READ && outLength < inLength)
        status = LPTSIM_STATUS_BUFFER_TOO_SMALL;
    wellFormed = SIM_SUCCESS(status);

    token = Lock(sim);
    call = (unsigned)++sim->Calls;
    if (!wellFormed) {
        LogTransfer(sim, ticks, call, status, records, 0, 0, kind, LPTSIM_FLAG_NO_RECORD);
    } else {
        if (sim->FailCount > 0) {
            --sim->FailCount;
            status = sim->FailStatus;
        } else if (sim->FailPerMille > 0 && LptSimFailureDraws(&sim->FailRandom, sim->FailPerMille)) {
            status = sim->FailRateStatus;
        }
        for (i = 0; i < records; ++i) {
            unsigned char* record = buffer + 2 * i;
            unsigned char flags = 0;
            if (SIM_SUCCESS(status)) {
                if (kind == LPTSIM_KIND_READ)
                    record[1] = BusRead(sim, record[0], &flags);
                else
                    BusWrite(sim, record[0], record[1], &flags);
            }
            LogTransfer(sim, ticks, call, status, records, record[0], record[1], kind, flags);
        }
    }
    Unlock(sim, token);

    if (SIM_SUCCESS(status) && kind == LPTSIM_KIND_READ)
        *information = inLength;
    return status;
}

static int ReadLog(TSimState* sim, unsigned char* buffer, unsigned inLength, unsigned outLength,
                   unsigned* information) {
    LPTSIM_LOG_HEADER header;
    LPTSIM_LOG_ENTRY* out;
    unsigned long long from = 0;
    unsigned long long oldest;
    unsigned room;
    unsigned token;

    if (outLength < sizeof(header))
        return LPTSIM_STATUS_BUFFER_TOO_SMALL;
    /* Only now: with no output there may be no buffer to point into. */
    out = (LPTSIM_LOG_ENTRY*)(buffer + sizeof(header));
    if (inLength >= sizeof(from))
        CopyBytes(&from, buffer, sizeof(from));
    room = (outLength - sizeof(header)) / sizeof(LPTSIM_LOG_ENTRY);

    token = Lock(sim);
    oldest = sim->LogTotal > LPTSIM_LOG_CAPACITY ? sim->LogTotal - LPTSIM_LOG_CAPACITY : 0;
    if (from < oldest)
        from = oldest;
    if (from > sim->LogTotal)
        from = sim->LogTotal;
    header.First = from;
    header.Total = sim->LogTotal;
    header.Frequency = sim->Frequency;
    header.Capacity = LPTSIM_LOG_CAPACITY;
    header.Count = 0;
    while (header.Count < room && from + header.Count < sim->LogTotal) {
        out[header.Count] = sim->Log[(from + header.Count) % LPTSIM_LOG_CAPACITY];
        ++header.Count;
    }
    Unlock(sim, token);

    CopyBytes(buffer, &header, sizeof(header));
    *information = sizeof(header) + header.Count * sizeof(LPTSIM_LOG_ENTRY);
    return LPTSIM_STATUS_SUCCESS;
}

static int ControlCall(TSimState* sim, unsigned code, unsigned char* buffer, unsigned inLength,
                       unsigned outLength, unsigned* information) {
    unsigned token;

    *information = 0;
    switch (code) {
    case IOCTL_LPTSIM_GET_STATE: {
        LPTSIM_STATE state;
        int i;
        if (outLength < sizeof(state))
            return LPTSIM_STATUS_BUFFER_TOO_SMALL;
        ZeroBytes(&state, sizeof(state));
        token = Lock(sim);
        state.Ports = sim->Ports;
        state.OpenHandles = sim->OpenHandles;
        state.FailCount = sim->FailCount;
        state.FailPerMille = sim->FailPerMille;
        state.FailStatus = sim->FailStatus;
        state.Calls = sim->Calls;
        state.LogTotal = sim->LogTotal;
        state.Frequency = sim->Frequency;
        state.LogCapacity = LPTSIM_LOG_CAPACITY;
        for (i = 0; i < LPTSIM_PORT_COUNT; ++i) {
            state.Port[i].Base = sim->Port[i].Base;
            state.Port[i].Present = (sim->Ports >> i) & 1u;
            state.Port[i].Data = sim->Port[i].Data;
            state.Port[i].Control = sim->Port[i].Control;
            state.Port[i].Status = sim->Port[i].Status;
        }
        Unlock(sim, token);
        CopyBytes(buffer, &state, sizeof(state));
        *information = sizeof(state);
        return LPTSIM_STATUS_SUCCESS;
    }
    case IOCTL_LPTSIM_SET_PORTS: {
        unsigned ports;
        if (inLength < sizeof(ports))
            return LPTSIM_STATUS_INVALID_PARAMETER;
        CopyBytes(&ports, buffer, sizeof(ports));
        if (ports & ~LPTSIM_PORTS_ALL)
            return LPTSIM_STATUS_INVALID_PARAMETER;
        token = Lock(sim);
        sim->Ports = ports;
        Unlock(sim, token);
        return LPTSIM_STATUS_SUCCESS;
    }
    case IOCTL_LPTSIM_PEEK:
    case IOCTL_LPTSIM_POKE: {
        LPTSIM_REGISTER r;
        unsigned reg;
        int port;
        unsigned char* target;
        if (inLength < sizeof(r) || (code == IOCTL_LPTSIM_PEEK && outLength < sizeof(r)))
            return LPTSIM_STATUS_INVALID_PARAMETER;
        CopyBytes(&r, buffer, sizeof(r));
        port = PortOfIoAddress(r.IoAddress, &reg);
        if (port < 0)
            return LPTSIM_STATUS_INVALID_PARAMETER;
        target = RegisterOf(sim, port, reg);
        if (target == 0)
            return LPTSIM_STATUS_INVALID_PARAMETER;
        token = Lock(sim);
        if (code == IOCTL_LPTSIM_PEEK)
            r.Value = *target;
        else
            *target = r.Value;
        Unlock(sim, token);
        if (code == IOCTL_LPTSIM_PEEK) {
            CopyBytes(buffer, &r, sizeof(r));
            *information = sizeof(r);
        }
        return LPTSIM_STATUS_SUCCESS;
    }
    case IOCTL_LPTSIM_SET_FAILURE: {
        LPTSIM_FAILURE f;
        if (inLength < sizeof(f))
            return LPTSIM_STATUS_INVALID_PARAMETER;
        CopyBytes(&f, buffer, sizeof(f));
        /* A success status would make the injected calls succeed without a
         * transfer, which no driver does. */
        if (f.Count > 0 && SIM_SUCCESS(f.Status))
            return LPTSIM_STATUS_INVALID_PARAMETER;
        token = Lock(sim);
        sim->FailCount = f.Count;
        sim->FailStatus = f.Count > 0 ? f.Status : LPTSIM_STATUS_SUCCESS;
        Unlock(sim, token);
        return LPTSIM_STATUS_SUCCESS;
    }
    case IOCTL_LPTSIM_SET_FAILURE_RATE: {
        LPTSIM_FAILURE_RATE f;
        if (inLength < sizeof(f))
            return LPTSIM_STATUS_INVALID_PARAMETER;
        CopyBytes(&f, buffer, sizeof(f));
        if (f.PerMille > LPTSIM_FAILURE_RATE_MAX || (f.PerMille > 0 && SIM_SUCCESS(f.Status)))
            return LPTSIM_STATUS_INVALID_PARAMETER;
        token = Lock(sim);
        sim->FailPerMille = f.PerMille;
        sim->FailRateStatus = f.PerMille > 0 ? f.Status : LPTSIM_STATUS_SUCCESS;
        sim->FailRandom = f.Seed;
        Unlock(sim, token);
        return LPTSIM_STATUS_SUCCESS;
    }
    case IOCTL_LPTSIM_READ_LOG:
        return ReadLog(sim, buffer, inLength, outLength, information);
    case IOCTL_LPTSIM_CLEAR_LOG:
        token = Lock(sim);
        sim->LogTotal = 0;
        Unlock(sim, token);
        return LPTSIM_STATUS_SUCCESS;
    case IOCTL_LPTSIM_RESET: {
        /* The registry is read at passive level, before the lock. */
        unsigned ports = sim->Host->RegistryPorts(sim->Host->Context);
        token = Lock(sim);
        SimPowerOn(sim, ports);
        Unlock(sim, token);
        return LPTSIM_STATUS_SUCCESS;
    }
    default:
        return LPTSIM_STATUS_INVALID_DEVICE_REQUEST;
    }
}

/* Rundown. A request counts itself in before it looks at the unload flag,
 * and the unload raises the flag before it looks at the count (both
 * sequentially consistent): so either the request sees the flag and leaves
 * at once, or the unload sees the request and waits for it. */
static int Enter(TSimState* sim) {
    __atomic_add_fetch(&sim->InFlight, 1, __ATOMIC_SEQ_CST);
    if (__atomic_load_n(&sim->Unloading, __ATOMIC_SEQ_CST)) {
        __atomic_sub_fetch(&sim->InFlight, 1, __ATOMIC_SEQ_CST);
        return 0;
    }
    return 1;
}

static void Leave(TSimState* sim) {
    __atomic_sub_fetch(&sim->InFlight, 1, __ATOMIC_SEQ_CST);
}

void LptSimRundown(TSimState* sim) {
    __atomic_store_n(&sim->Unloading, 1, __ATOMIC_SEQ_CST);
    while (__atomic_load_n(&sim->InFlight, __ATOMIC_SEQ_CST) != 0)
        sim->Host->Pause(sim->Host->Context);
}

int LptSimOpenClose(TSimState* sim, int device, int create) {
    /* A close always completes: it only counts down. */
    if (create && !Enter(sim))
        return LPTSIM_STATUS_DELETE_PENDING;
    if (device == LPTSIM_DEVICE_PROTOCOL) {
        unsigned token = Lock(sim);
        if (create)
            ++sim->OpenHandles;
        else if (sim->OpenHandles > 0)
            --sim->OpenHandles;
        Unlock(sim, token);
    }
    if (create)
        Leave(sim);
    return LPTSIM_STATUS_SUCCESS;
}

int LptSimDeviceControl(TSimState* sim, int device, unsigned code, unsigned char* buffer, unsigned inLength,
                        unsigned outLength, unsigned* information) {
    int status;
    *information = 0;
    if (!Enter(sim))
        return LPTSIM_STATUS_DELETE_PENDING;
    if (device == LPTSIM_DEVICE_PROTOCOL)
        status = ProtocolCall(sim, code, buffer, inLength, outLength, information);
    else if (buffer == 0 && (inLength > 0 || outLength > 0))
        status = LPTSIM_STATUS_INVALID_PARAMETER;
    else
        status = ControlCall(sim, code, buffer, inLength, outLength, information);
    Leave(sim);
    return status;
}
