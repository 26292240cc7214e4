/*
 * The seventeen connector pins of a parallel port that carry a register
 * bit: the twelve outputs (data and control) and the five status inputs.
 * One table for everything that turns a register value into pin levels or
 * back: the pin control, the waveform dump, the simulator's plug and the
 * port check.
 *
 * Plain C, so that the simulator's driver includes it as it is.
 */
#ifndef LPTPINS_H
#define LPTPINS_H

/* Register index of a pin's bit, as the low bits of an address byte name it. */
#define LPT_PIN_DATA 0u
#define LPT_PIN_STATUS 1u
#define LPT_PIN_CONTROL 2u

/* Which way a pin's signal goes, seen from the PC. */
#define LPT_PIN_OUT 0u
#define LPT_PIN_IN 1u

/* Pin, register, mask, inverted (the pin is at +5 V while the bit is clear),
 * direction; in pin order. The port inverts Strobe (1), Auto Feed (14) and
 * Select In (17) of the control lines, not Init (16), and Busy (11) of the
 * status inputs. */
#define LPT_PIN_ROWS(X)                                                                                      \
    X(1, LPT_PIN_CONTROL, 0x01u, 1, LPT_PIN_OUT)  /* Strobe */                                               \
    X(2, LPT_PIN_DATA, 0x01u, 0, LPT_PIN_OUT)     /* D0 */                                                   \
    X(3, LPT_PIN_DATA, 0x02u, 0, LPT_PIN_OUT)     /* D1 */                                                   \
    X(4, LPT_PIN_DATA, 0x04u, 0, LPT_PIN_OUT)     /* D2 */                                                   \
    X(5, LPT_PIN_DATA, 0x08u, 0, LPT_PIN_OUT)     /* D3 */                                                   \
    X(6, LPT_PIN_DATA, 0x10u, 0, LPT_PIN_OUT)     /* D4 */                                                   \
    X(7, LPT_PIN_DATA, 0x20u, 0, LPT_PIN_OUT)     /* D5 */                                                   \
    X(8, LPT_PIN_DATA, 0x40u, 0, LPT_PIN_OUT)     /* D6 */                                                   \
    X(9, LPT_PIN_DATA, 0x80u, 0, LPT_PIN_OUT)     /* D7 */                                                   \
    X(10, LPT_PIN_STATUS, 0x40u, 0, LPT_PIN_IN)   /* Ack */                                                  \
    X(11, LPT_PIN_STATUS, 0x80u, 1, LPT_PIN_IN)   /* Busy */                                                 \
    X(12, LPT_PIN_STATUS, 0x20u, 0, LPT_PIN_IN)   /* Paper Out */                                            \
    X(13, LPT_PIN_STATUS, 0x10u, 0, LPT_PIN_IN)   /* Select */                                               \
    X(14, LPT_PIN_CONTROL, 0x02u, 1, LPT_PIN_OUT) /* Auto Feed */                                            \
    X(15, LPT_PIN_STATUS, 0x08u, 0, LPT_PIN_IN)   /* Error */                                                \
    X(16, LPT_PIN_CONTROL, 0x04u, 0, LPT_PIN_OUT) /* Init */                                                 \
    X(17, LPT_PIN_CONTROL, 0x08u, 1, LPT_PIN_OUT) /* Select In */

#define LPT_PIN_COUNT 17

struct TLptPin {
    unsigned char Pin;
    unsigned char Register;
    unsigned char Mask;
    unsigned char Inverted;
    unsigned char Direction;
};

#define LPT_PIN_ROW(pin, reg, mask, inverted, direction) {pin, reg, mask, inverted, direction},
#ifdef __cplusplus
inline constexpr TLptPin LPT_PINS[LPT_PIN_COUNT] = {LPT_PIN_ROWS(LPT_PIN_ROW)};
#else
static const struct TLptPin LPT_PINS[LPT_PIN_COUNT] = {LPT_PIN_ROWS(LPT_PIN_ROW)};
#endif
#undef LPT_PIN_ROW

/* Whether a pin is at +5 V while its register holds value. */
static inline int LptPinHigh(const struct TLptPin* pin, unsigned value) {
    return ((value & pin->Mask) != 0) != (pin->Inverted != 0);
}

/* The register value with the pin's bit made to give the level asked for. */
static inline unsigned char LptPinDrive(const struct TLptPin* pin, unsigned value, int high) {
    return (unsigned char)((high != 0) != (pin->Inverted != 0) ? (value | pin->Mask) : (value & ~pin->Mask));
}

/* The row of a pin number, or null for a pin that carries no register bit
 * (18 to 25 are ground). */
static inline const struct TLptPin* LptPinOf(int pin) {
    int i;
    for (i = 0; i < LPT_PIN_COUNT; ++i)
        if (LPT_PINS[i].Pin == pin)
            return &LPT_PINS[i];
    return 0;
}

/* The loopback plugs the port check knows and the simulator plays: each
 * wire brings an output pin back to a status input. Data bits D0 to D4 to
 * Error, Select, Paper Out, Ack and Busy; and Strobe to Select, D0 to
 * Error, Init to Ack, Select In to Busy, Auto Feed to Paper Out. Another
 * wiring is one more row; the simulator names a plug by its place here
 * plus one, 0 for none. */
#define LPT_PLUG_WIRES 5

struct TLptWire {
    unsigned char Output;
    unsigned char Input;
};

struct TLptPlug {
    const char* Name;
    struct TLptWire Wires[LPT_PLUG_WIRES];
};

#define LPT_PLUG_COUNT 2
#define LPT_PLUG_ROWS                                                                                        \
    {"data", {{2, 15}, {3, 13}, {4, 12}, {5, 10}, {6, 11}}}, {                                               \
        "control", {                                                                                         \
            {1, 13}, {2, 15}, {16, 10}, {17, 11}, {                                                          \
                14, 12                                                                                       \
            }                                                                                                \
        }                                                                                                    \
    }
#ifdef __cplusplus
inline constexpr TLptPlug LPT_PLUGS[LPT_PLUG_COUNT] = {LPT_PLUG_ROWS};
#else
static const struct TLptPlug LPT_PLUGS[LPT_PLUG_COUNT] = {LPT_PLUG_ROWS};
#endif

/* A fault on the lines: one pin stuck at a level whatever drives it, or
 * two pins shorted together (a low wins: the port's drivers sink harder
 * than they source). */
#define LPT_FAULT_NONE 0u
#define LPT_FAULT_STUCK_LOW 1u
#define LPT_FAULT_STUCK_HIGH 2u
#define LPT_FAULT_SHORT 3u

struct TLptLineFault {
    unsigned char Kind;
    unsigned char Pin;   /* the stuck pin, or one of the shorted two */
    unsigned char Other; /* the other shorted pin */
};

/* Joins the wires of two pins: every row on b's wire goes onto a's. */
static inline void LptJoinWires(unsigned char* wire, int a, int b) {
    const struct TLptPin* pa = LptPinOf(a);
    const struct TLptPin* pb = LptPinOf(b);
    int k;
    if (pa != 0 && pb != 0) {
        const unsigned char from = wire[pb - LPT_PINS], to = wire[pa - LPT_PINS];
        for (k = 0; k < LPT_PIN_COUNT; ++k)
            if (wire[k] == from)
                wire[k] = to;
    }
}

/* The status register the port shows with a plug on it (1 + its place in
 * LPT_PLUGS; 0 for none) and a fault: an input wired to an output, or
 * shorted to one, takes the level of the wire it is on; every other input
 * keeps what idle holds (the inputs as the outside world sets them). The
 * plug's wires and a short join pins into one wire; a wire with a stuck pin
 * is at that level, one with outputs at the lowest of them, one with inputs
 * only at the lowest of theirs. */
static inline unsigned char LptPlugStatus(unsigned plug, const struct TLptLineFault* fault, unsigned data,
                                          unsigned control, unsigned idle) {
    unsigned char wire[LPT_PIN_COUNT]; /* the wire of each row of LPT_PINS */
    int level[LPT_PIN_COUNT];
    unsigned char status = (unsigned char)idle;
    int i, j, k;
    for (i = 0; i < LPT_PIN_COUNT; ++i) {
        const struct TLptPin* p = &LPT_PINS[i];
        wire[i] = (unsigned char)i;
        level[i] = LptPinHigh(p, p->Register == LPT_PIN_DATA      ? data
                                 : p->Register == LPT_PIN_CONTROL ? control
                                                                  : idle);
    }
    if (plug >= 1 && plug <= LPT_PLUG_COUNT)
        for (j = 0; j < LPT_PLUG_WIRES; ++j)
            LptJoinWires(wire, LPT_PLUGS[plug - 1].Wires[j].Output, LPT_PLUGS[plug - 1].Wires[j].Input);
    if (fault != 0 && fault->Kind == LPT_FAULT_SHORT)
        LptJoinWires(wire, fault->Pin, fault->Other);
    for (i = 0; i < LPT_PIN_COUNT; ++i) {
        int driven = 0, lowest = 1, inputs = 1, stuck = -1;
        if (LPT_PINS[i].Direction != LPT_PIN_IN)
            continue;
        for (k = 0; k < LPT_PIN_COUNT; ++k) {
            if (wire[k] != wire[i])
                continue;
            if (fault != 0 && (fault->Kind == LPT_FAULT_STUCK_LOW || fault->Kind == LPT_FAULT_STUCK_HIGH) &&
                fault->Pin == LPT_PINS[k].Pin)
                stuck = fault->Kind == LPT_FAULT_STUCK_HIGH;
            if (LPT_PINS[k].Direction == LPT_PIN_OUT) {
                driven = 1;
                lowest = lowest && level[k];
            } else {
                inputs = inputs && level[k];
            }
        }
        status = LptPinDrive(&LPT_PINS[i], status, stuck >= 0 ? stuck : driven ? lowest : inputs);
    }
    return status;
}

#endif
