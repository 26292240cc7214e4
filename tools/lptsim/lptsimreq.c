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
    sim->Plug = 0;
    sim->Fault.Kind = LPT_FAULT_NONE;
    sim->Fault.Pin = 0;
    sim->Fault.Other = 0;
    sim->Quirk = LPTSIM_QUIRK_NONE;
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

/* The status inputs as the port shows them: what idles there, and over it
 * the plug's wires. Callers hold the lock. */
static unsigned char StatusOf(const TSimState* sim, int port) {
    const TSimPort* p = &sim->Port[port];
    return LptPlugStatus(sim->Plug, &sim->Fault, p->Data, p->Control, p->Status);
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
    if (reg == 1)
        return StatusOf(sim, port);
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
                if (i > 0 && sim->Quirk == LPTSIM_QUIRK_FIRST_RECORD_ONLY) {
                    flags |= LPTSIM_FLAG_UNSERVED;
                } else if (kind == LPTSIM_KIND_READ) {
                    const unsigned char value = BusRead(sim, record[0], &flags);
                    if (sim->Quirk != LPTSIM_QUIRK_READ_UNCHANGED)
                        record[1] = value;
                } else {
                    /* The next register of the same port. */
                    const unsigned char address = sim->Quirk == LPTSIM_QUIRK_WRITE_ELSEWHERE
                                                      ? (unsigned char)((record[0] & ~LPT_REGISTER_MASK) |
                                                                        ((record[0] + 1) & LPT_REGISTER_MASK))
                                                      : record[0];
                    BusWrite(sim, address, record[1], &flags);
                }
            }
            LogTransfer(sim, ticks, call, status, records, record[0], record[1], kind, flags);
        }
    }
    Unlock(sim, token);

    if (SIM_SUCCESS(status) && kind == LPTSIM_KIND_READ)
        *information = inLength;
    return status;
}

/* A request to the control channel: its buffer holds the larger of InLength
 * and OutLength bytes, read and written in place. */
typedef struct TControlRequest {
    unsigned char* Buffer;
    unsigned InLength;
    unsigned OutLength;
    unsigned* Information;
} TControlRequest;

/* The request's input record, when the caller sent a whole one. */
static int TakeInput(const TControlRequest* rq, void* record, unsigned size) {
    if (rq->InLength < size)
        return 0;
    CopyBytes(record, rq->Buffer, size);
    return 1;
}

static void GiveOutput(const TControlRequest* rq, const void* record, unsigned size) {
    CopyBytes(rq->Buffer, record, size);
    *rq->Information = size;
}

static int GetState(TSimState* sim, const TControlRequest* rq) {
    LPTSIM_STATE state;
    unsigned token;
    int i;
    if (rq->OutLength < sizeof(state))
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
        state.Port[i].Status = StatusOf(sim, i);
    }
    Unlock(sim, token);
    GiveOutput(rq, &state, sizeof(state));
    return LPTSIM_STATUS_SUCCESS;
}

static int SetPorts(TSimState* sim, const TControlRequest* rq) {
    unsigned ports;
    unsigned token;
    if (!TakeInput(rq, &ports, sizeof(ports)) || (ports & ~LPTSIM_PORTS_ALL))
        return LPTSIM_STATUS_INVALID_PARAMETER;
    token = Lock(sim);
    sim->Ports = ports;
    Unlock(sim, token);
    return LPTSIM_STATUS_SUCCESS;
}

/* The register a peek or a poke names, present port or not: these are the
 * bench's hands on the hardware, and the log never sees them. */
static unsigned char* RegisterOfRequest(TSimState* sim, const TControlRequest* rq, LPTSIM_REGISTER* r) {
    unsigned reg;
    int port;
    if (!TakeInput(rq, r, sizeof(*r)))
        return 0;
    port = PortOfIoAddress(r->IoAddress, &reg);
    return port < 0 ? 0 : RegisterOf(sim, port, reg);
}

/* A peek of the status register shows the inputs as the port does, with
 * the plug's wires; a poke of it sets what they idle at. */
static int Peek(TSimState* sim, const TControlRequest* rq) {
    LPTSIM_REGISTER r;
    unsigned char* target = rq->OutLength < sizeof(r) ? 0 : RegisterOfRequest(sim, rq, &r);
    unsigned token;
    unsigned reg;
    int port;
    if (target == 0)
        return LPTSIM_STATUS_INVALID_PARAMETER;
    port = PortOfIoAddress(r.IoAddress, &reg);
    token = Lock(sim);
    r.Value = reg == 1 ? StatusOf(sim, port) : *target;
    Unlock(sim, token);
    GiveOutput(rq, &r, sizeof(r));
    return LPTSIM_STATUS_SUCCESS;
}

static int Poke(TSimState* sim, const TControlRequest* rq) {
    LPTSIM_REGISTER r;
    unsigned char* target = RegisterOfRequest(sim, rq, &r);
    unsigned token;
    if (target == 0)
        return LPTSIM_STATUS_INVALID_PARAMETER;
    token = Lock(sim);
    *target = r.Value;
    Unlock(sim, token);
    return LPTSIM_STATUS_SUCCESS;
}

static int SetFailure(TSimState* sim, const TControlRequest* rq) {
    LPTSIM_FAILURE f;
    unsigned token;
    /* A success status would make the injected calls succeed without a
     * transfer, which no driver does. */
    if (!TakeInput(rq, &f, sizeof(f)) || (f.Count > 0 && SIM_SUCCESS(f.Status)))
        return LPTSIM_STATUS_INVALID_PARAMETER;
    token = Lock(sim);
    sim->FailCount = f.Count;
    sim->FailStatus = f.Count > 0 ? f.Status : LPTSIM_STATUS_SUCCESS;
    Unlock(sim, token);
    return LPTSIM_STATUS_SUCCESS;
}

static int SetFailureRate(TSimState* sim, const TControlRequest* rq) {
    LPTSIM_FAILURE_RATE f;
    unsigned token;
    if (!TakeInput(rq, &f, sizeof(f)) || f.PerMille > LPTSIM_FAILURE_RATE_MAX ||
        (f.PerMille > 0 && SIM_SUCCESS(f.Status)))
        return LPTSIM_STATUS_INVALID_PARAMETER;
    token = Lock(sim);
    sim->FailPerMille = f.PerMille;
    sim->FailRateStatus = f.PerMille > 0 ? f.Status : LPTSIM_STATUS_SUCCESS;
    sim->FailRandom = f.Seed;
    Unlock(sim, token);
    return LPTSIM_STATUS_SUCCESS;
}

static int SetPlug(TSimState* sim, const TControlRequest* rq) {
    LPTSIM_PLUG p;
    unsigned token;
    int ok;
    if (!TakeInput(rq, &p, sizeof(p)))
        return LPTSIM_STATUS_INVALID_PARAMETER;
    switch (p.Fault) {
    case LPT_FAULT_NONE:
        ok = 1;
        break;
    case LPT_FAULT_STUCK_LOW:
    case LPT_FAULT_STUCK_HIGH:
        ok = LptPinOf(p.Pin) != 0;
        break;
    case LPT_FAULT_SHORT:
        ok = LptPinOf(p.Pin) != 0 && LptPinOf(p.Other) != 0 && p.Pin != p.Other;
        break;
    default:
        ok = 0;
    }
    if (!ok || p.Plug > LPT_PLUG_COUNT)
        return LPTSIM_STATUS_INVALID_PARAMETER;
    token = Lock(sim);
    sim->Plug = p.Plug;
    sim->Fault.Kind = p.Fault;
    sim->Fault.Pin = p.Fault == LPT_FAULT_NONE ? 0 : p.Pin;
    sim->Fault.Other = p.Fault == LPT_FAULT_SHORT ? p.Other : 0;
    Unlock(sim, token);
    return LPTSIM_STATUS_SUCCESS;
}

static int SetQuirk(TSimState* sim, const TControlRequest* rq) {
    unsigned quirk;
    unsigned token;
    if (!TakeInput(rq, &quirk, sizeof(quirk)) || quirk > LPTSIM_QUIRK_LAST)
        return LPTSIM_STATUS_INVALID_PARAMETER;
    token = Lock(sim);
    sim->Quirk = quirk;
    Unlock(sim, token);
    return LPTSIM_STATUS_SUCCESS;
}

/* The log from the entry the caller names (the oldest kept, if that one was
 * overwritten), as many entries as its output holds after the header. */
static int ReadLog(TSimState* sim, const TControlRequest* rq) {
    LPTSIM_LOG_HEADER header;
    LPTSIM_LOG_ENTRY* out;
    unsigned long long from = 0;
    unsigned long long oldest;
    unsigned room;
    unsigned token;

    if (rq->OutLength < sizeof(header))
        return LPTSIM_STATUS_BUFFER_TOO_SMALL;
    /* Only now: with no output there may be no buffer to point into. */
    out = (LPTSIM_LOG_ENTRY*)(rq->Buffer + sizeof(header));
    TakeInput(rq, &from, sizeof(from));
    room = (rq->OutLength - sizeof(header)) / sizeof(LPTSIM_LOG_ENTRY);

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

    CopyBytes(rq->Buffer, &header, sizeof(header));
    *rq->Information = sizeof(header) + header.Count * sizeof(LPTSIM_LOG_ENTRY);
    return LPTSIM_STATUS_SUCCESS;
}

static int ClearLog(TSimState* sim, const TControlRequest* rq) {
    unsigned token = Lock(sim);
    (void)rq;
    sim->LogTotal = 0;
    Unlock(sim, token);
    return LPTSIM_STATUS_SUCCESS;
}

static int Reset(TSimState* sim, const TControlRequest* rq) {
    /* The registry is read at passive level, before the lock. */
    unsigned ports = sim->Host->RegistryPorts(sim->Host->Context);
    unsigned token = Lock(sim);
    (void)rq;
    SimPowerOn(sim, ports);
    Unlock(sim, token);
    return LPTSIM_STATUS_SUCCESS;
}

/* Every code of the list has its handler here, or this does not build. */
#define HANDLER_ROW(name, value, handler) {IOCTL_LPTSIM_##name, handler},
static const struct {
    unsigned Code;
    int (*Handle)(TSimState* sim, const TControlRequest* rq);
} CONTROL_HANDLERS[] = {LPTSIM_CONTROL_CODES(HANDLER_ROW)};
#undef HANDLER_ROW

static int ControlCall(TSimState* sim, unsigned code, unsigned char* buffer, unsigned inLength,
                       unsigned outLength, unsigned* information) {
    const TControlRequest rq = {buffer, inLength, outLength, information};
    unsigned i;
    *information = 0;
    for (i = 0; i < sizeof(CONTROL_HANDLERS) / sizeof(CONTROL_HANDLERS[0]); ++i)
        if (CONTROL_HANDLERS[i].Code == code)
            return CONTROL_HANDLERS[i].Handle(sim, &rq);
    return LPTSIM_STATUS_INVALID_DEVICE_REQUEST;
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
