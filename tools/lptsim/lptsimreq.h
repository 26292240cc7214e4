/*
 * The LPT simulator's handling of requests: the simulated ports, the device
 * protocol, the control channel and the log, as plain C over plain types.
 * The driver (lptsimdrv.c) keeps only what needs the kernel: its devices, its
 * lock, its clock and the registry, which it hands in through TSimHost. So
 * the same code also builds natively, for the tests and the fuzzer.
 */
#ifndef LPTSIMREQ_H
#define LPTSIMREQ_H

#include "lptpins.h"
#include "lptsimctl.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The NTSTATUS values the handling completes requests with. */
#define LPTSIM_STATUS_SUCCESS 0
#define LPTSIM_STATUS_INVALID_PARAMETER ((int)0xC000000Du)
#define LPTSIM_STATUS_INVALID_DEVICE_REQUEST ((int)0xC0000010u)
#define LPTSIM_STATUS_BUFFER_TOO_SMALL ((int)0xC0000023u)
#define LPTSIM_STATUS_DELETE_PENDING ((int)0xC0000056u)

/* Which of the simulator's two devices a request came to. */
#define LPTSIM_DEVICE_PROTOCOL 0
#define LPTSIM_DEVICE_CONTROL 1

/* What the handling needs from the kernel around it. */
typedef struct TSimHost {
    void* Context;
    /* The one lock over the simulated hardware and the log; Lock returns
     * what Unlock needs back (the driver's interrupt level). */
    unsigned (*Lock)(void* context);
    void (*Unlock)(void* context, unsigned token);
    /* The performance counter, in the ticks the log records. */
    long long (*Now)(void* context);
    /* The presence the registry holds, read outside the lock (a reset). */
    unsigned (*RegistryPorts)(void* context);
    /* A short sleep while the unload waits for requests to leave. */
    void (*Pause)(void* context);
} TSimHost;

/* One simulated port. The registers exist whether or not the port is
 * present; presence only decides what the protocol sees. */
typedef struct TSimPort {
    unsigned short Base;
    unsigned char Data;
    unsigned char Control;
    unsigned char Status;
} TSimPort;

typedef struct TSimState {
    const TSimHost* Host;
    unsigned Ports;
    TSimPort Port[LPTSIM_PORT_COUNT];
    unsigned FailCount;
    int FailStatus;
    unsigned FailPerMille;
    int FailRateStatus;
    unsigned FailRandom;
    unsigned OpenHandles;
    /* The plug on the ports (LPTSIM_PLUG's Plug), its line fault, and the
     * driver's quirk. */
    unsigned Plug;
    struct TLptLineFault Fault;
    unsigned Quirk;
    unsigned long long Calls;
    long long Frequency;
    LPTSIM_LOG_ENTRY* Log; /* ring of LPTSIM_LOG_CAPACITY entries, the host's memory */
    unsigned long long LogTotal;
    /* Rundown: requests inside the handling now, and whether the unload has
     * begun (from then on every request is refused at the door). */
    int InFlight;
    int Unloading;
} TSimState;

/* Power-on state with the given presence; log is the host's ring. The open
 * handle count starts at zero: the host may keep the image, and with it the
 * state, from an earlier load. */
void LptSimInit(TSimState* sim, const TSimHost* host, LPTSIM_LOG_ENTRY* log, long long frequency,
                unsigned ports);

/* A handle opened (create != 0) or closed on one of the devices. Once the
 * unload has begun, opens are refused with STATUS_DELETE_PENDING. */
int LptSimOpenClose(TSimState* sim, int device, int create);

/* One device control request, METHOD_BUFFERED: buffer holds the larger of
 * inLength and outLength bytes (null when both are 0), read and written in
 * place. *information receives the bytes handed back. Returns the status;
 * once the unload has begun, STATUS_DELETE_PENDING without a look at the
 * request. */
int LptSimDeviceControl(TSimState* sim, int device, unsigned code, unsigned char* buffer, unsigned inLength,
                        unsigned outLength, unsigned* information);

/* The unload's first step: from here on every request is refused with
 * STATUS_DELETE_PENDING, and this returns once no request is left inside,
 * so that the host may free the log. */
void LptSimRundown(TSimState* sim);

#ifdef __cplusplus
}
#endif

#endif
