#!/usr/bin/env python3
"""Golden channel texts for two fixed QIB-2 beacons.

This script is a hand transcription of the satellite's beacon format (148
channels: caption, unit, field kind and position, conversion formula, display
kind) and of the decoder's text rules. It deliberately shares nothing with the
decoder's C++ code: it imports only the Python standard library and reads no
file of the project, so the data it writes can check the decoder from outside.

It writes, into tests/data/ (or the folder given with --out-dir):

  beacon_nominal.hex, beacon_extremes.hex
      frame buffer positions 1..245 of each beacon (position 1 is the KISS
      command byte, 2..15 the AX.25 addresses), lowercase hex, 16 bytes a line,
      the bytes as they stand after the KISS escapes have been undone.
  channels_<beacon>.C.tsv, channels_<beacon>.de_DE.tsv
      148 lines, line k = channel k: caption TAB value text TAB unit.

Usage:
  python3 tools/golden/make_channel_golden.py            # (re)write the files
  python3 tools/golden/make_channel_golden.py --check    # compare, exit 1 on any difference
"""

import argparse
import datetime
import math
import os
import struct
import sys
from decimal import Decimal, ROUND_HALF_EVEN, ROUND_HALF_UP, localcontext

# ---------------------------------------------------------------------------
# Field readers. Positions are frame buffer positions counted from 1.
# ---------------------------------------------------------------------------

NO_VALUE = None  # a channel that cannot be converted shows an empty text


def read_field(buf, kind, pos, bit=None):
    """Reads one field; returns an int for integer fields, a float for float32
    and flags."""
    def at(p, n):
        return bytes(buf[p - 1:p - 1 + n])

    if kind == 'int32':
        return struct.unpack('<i', at(pos, 4))[0]
    if kind == 'uint32':
        # The satellite's 32-bit counters are unsigned: every field from 0 to
        # 4294967295 is a value.
        return struct.unpack('<I', at(pos, 4))[0]
    if kind == 'uint16':
        return struct.unpack('<H', at(pos, 2))[0]
    if kind == 'int16':
        return struct.unpack('<h', at(pos, 2))[0]
    if kind == 'float32':
        return struct.unpack('<f', at(pos, 4))[0]  # widened to double unchanged
    if kind == 'byte':
        return buf[pos - 1]
    if kind == 'bit':
        b = float(buf[pos - 1])
        w = float(2 ** bit)
        return float(int(b) & int(w)) / w  # (byte AND 2^k) / 2^k
    raise ValueError(kind)


# ---------------------------------------------------------------------------
# Conversions, each written in the order the beacon format states it and
# evaluated left to right in double precision. x arrives as a double.
# ---------------------------------------------------------------------------

def lm20_temperature(v):
    """LM20 analog sensor, parabolic transfer function solved for T:
    -1481.96 + sqrt(2196200 + (1.8639 - v) / 3.88e-6). Beyond the curve the
    square root's argument is negative: no value."""
    arg = 2196200 + (1.8639 - v) / 3.88e-6
    if arg < 0:
        return NO_VALUE
    return -1481.96 + math.sqrt(arg)


def raw(x):
    return x


def byte_volts(x):          # 16 mV per count
    return x * 16 / 1000


def lm20_word(x):           # uint16 field in millivolts
    return lm20_temperature(x / 1000)


def lm20_byte(x):           # byte field, 16 mV per count
    return lm20_temperature(x * 16 / 1000)


# ---------------------------------------------------------------------------
# The channel table: (caption, unit, field kind, position, bit, formula, display)
# display: 'datetime' (channel 1), 'daytime' (channel 2), 'int' (channel 3),
#          'whole', 'flag', 'fixed' ("0.00").
# Captions are given without the trailing blanks the window pads them with.
# ---------------------------------------------------------------------------

def ch(caption, unit, kind, pos, formula, display, bit=None):
    return (caption, unit, kind, pos, bit, formula, display)


def flag(caption, bit, pos):
    return ch(caption, '', 'bit', pos, raw, 'flag', bit=bit)


CHANNELS = [
    None,  # channels count from 1
    ch("FCPU RTC Time", "s", 'int32', 29, raw, 'datetime'),                     # 1
    ch("PTB RTC Time", "s", 'int32', 33, raw, 'daytime'),                       # 2
    ch("Reset Count", "s", 'int32', 37, raw, 'int'),                            # 3
    ch("Error Status", "", 'uint16', 41, raw, 'whole'),                         # 4
    ch("SD Error Status", "", 'uint16', 43, raw, 'whole'),                      # 5
    ch("UHF 3.3V Current", "mA", 'uint16', 45, lambda x: x / 10, 'fixed'),      # 6
    ch("UHF Vbatt Current", "mA", 'uint16', 47, lambda x: x - 2500, 'fixed'),   # 7
    ch("BB Battery Current", "mA", 'uint16', 49, lambda x: x - 2500, 'fixed'),  # 8
    ch("PTB 3.3V Current", "mA", 'uint16', 51, lambda x: x * 0.48, 'fixed'),    # 9
    # Channels 10 and 11 take their fields crosswise: 10 reads 55, 11 reads 53.
    ch("3.3V Current(EPS)", "mA", 'uint16', 55, raw, 'fixed'),                  # 10
    ch("PTB Vbatt Current", "mA", 'uint16', 53, lambda x: x * 0.0117, 'fixed'),  # 11
    ch("5V Current(EPS)", "mA", 'uint16', 57, raw, 'fixed'),                    # 12
    ch("Batt Current(EPS)", "mA", 'uint16', 59, raw, 'fixed'),                  # 13
    ch("Current +X", "mA", 'uint16', 61, raw, 'fixed'),                         # 14
    ch("Current +Y", "mA", 'uint16', 63, raw, 'fixed'),                         # 15
    ch("Current -Y", "mA", 'uint16', 65, raw, 'fixed'),                         # 16
    ch("Current -X", "mA", 'uint16', 67, raw, 'fixed'),                         # 17
    ch("ADB 3.3V Current", "mA", 'uint16', 69, lambda x: x / 5, 'fixed'),       # 18
    ch("ADB 5V Current", "mA", 'uint16', 71, lambda x: x / 5, 'fixed'),         # 19
    ch("IDPU 3.3V Current", "mA", 'uint16', 73, lambda x: x * 16, 'fixed'),     # 20
    ch("IDPU Vbatt Current", "mA", 'uint16', 75, lambda x: x * 0.055, 'fixed'),  # 21
    ch("Solar Connector Cur", "mA", 'uint16', 77, raw, 'fixed'),                # 22
    ch("PIM 3.3V Current", "mA", 'uint16', 79, lambda x: x / 5, 'fixed'),       # 23
    ch("PIM PYLD Current", "mA", 'uint16', 81, lambda x: x / 2, 'fixed'),       # 24
    ch("PIM FPGA Current", "mA", 'uint16', 83, lambda x: x / 10, 'fixed'),      # 25
    ch("BB Battery Voltage", "V", 'uint16', 85, lambda x: 2.5 * x / 1000, 'fixed'),  # 26
    # 12-bit reading against 2.5 V, into the inverse of V = 0.986 + 0.00355 * T.
    ch("FCPU Temperature", "C", 'uint16', 87,
       lambda x: (x / 4096 * 2.5 - 0.986) / 0.00355, 'whole'),                  # 27
    ch("MHX Voltage", "V", 'uint16', 89, lambda x: 4.3 * x / 1000, 'fixed'),    # 28
    ch("MHX Current", "mA", 'uint16', 91, lambda x: x / 2, 'fixed'),            # 29
    ch("FCPU Current", "mA", 'uint16', 93, lambda x: x / 5, 'whole'),           # 30
    ch("UHF FN CMD", "cmds", 'int16', 95, raw, 'whole'),                        # 31
    ch("UHF Radio Temp", "C", 'int16', 97, raw, 'whole'),                       # 32
    ch("UHF Temperature 2", "C", 'uint16', 99, raw, 'fixed'),                   # 33 (two decimals)
    ch("UHF RSSI", "dBm", 'float32', 101, raw, 'whole'),                        # 34
    ch("Queue Status", "packets", 'uint16', 105, raw, 'whole'),                 # 35
    ch("UHF #RX", "bytes", 'uint32', 107, raw, 'whole'),                        # 36
    ch("UHF #TX", "bytes", 'uint32', 111, raw, 'whole'),                        # 37
    ch("PNI Mag X", "Gauss", 'int16', 117, lambda x: x * 2048 / 3124 / 512, 'fixed'),  # 38
    ch("PNI Mag Y", "Gauss", 'int16', 119, lambda x: x * 2048 / 3124 / 512, 'fixed'),  # 39
    ch("PNI Mag Z", "Gauss", 'int16', 121, lambda x: x * 2048 / 3124 / 512, 'fixed'),  # 40
    ch("Gyro X", "deg/sec", 'int16', 123, lambda x: x * 0.0125, 'fixed'),       # 41
    ch("Gyro Y", "deg/sec", 'int16', 125, lambda x: x * 0.0125, 'fixed'),       # 42
    ch("Gyro Z", "deg/sec", 'int16', 127, lambda x: x * 0.0125, 'fixed'),       # 43
    ch("Gyro Temp X", "C", 'int16', 129, lambda x: x * 0.14 + 25, 'fixed'),     # 44
    ch("Gyro Temp Y", "C", 'int16', 131, lambda x: x * 0.14 + 25, 'fixed'),     # 45
    ch("Gyro TempZ", "C", 'int16', 133, lambda x: x * 0.14 + 25, 'fixed'),      # 46
    ch("Accel X", "g", 'int16', 135, lambda x: x * 3.33 / 1000, 'fixed'),       # 47
    ch("Accel Y", "g", 'int16', 137, lambda x: x * 3.33 / 1000, 'fixed'),       # 48
    ch("Accel Z", "g", 'int16', 139, lambda x: x * 3.33 / 1000, 'fixed'),       # 49 (window caption unpadded)
    ch("Gyro Mag X", "Gauss", 'int16', 141, lambda x: x / 2000, 'fixed'),       # 50
    ch("Gyro Mag Y", "Gauss", 'int16', 143, lambda x: x / 2000, 'fixed'),       # 51
    ch("Gyro Mag Z", "Gauss", 'int16', 145, lambda x: x / 2000, 'fixed'),       # 52
    ch("Sun Sensor A +X", "V", 'int16', 147, lambda x: x / 1000, 'fixed'),      # 53
    ch("Sun Sensor B +X", "V", 'int16', 149, lambda x: x / 1000, 'fixed'),      # 54
    ch("Sun Sensor +X", "V", 'uint16', 151, lambda x: x / 1000, 'fixed'),       # 55 (unsigned)
    ch("Temperature +X", "C", 'uint16', 153, lm20_word, 'fixed'),               # 56
    ch("Sun Sensor A -X", "V", 'int16', 155, lambda x: x / 1000, 'fixed'),      # 57
    ch("Sun Sensor B -X", "V", 'int16', 157, lambda x: x / 1000, 'fixed'),      # 58
    ch("Sun Sensor -X", "V", 'uint16', 159, lambda x: x / 1000, 'fixed'),       # 59 (unsigned)
    ch("Temperature -X", "C", 'uint16', 161, lm20_word, 'fixed'),               # 60
    ch("Sun Sensor A +Y", "V", 'int16', 163, lambda x: x / 1000, 'fixed'),      # 61
    ch("Sun Sensor B +Y", "V", 'int16', 165, lambda x: x / 1000, 'fixed'),      # 62
    ch("SunSensor +Y", "V", 'int16', 167, lambda x: x / 1000, 'fixed'),         # 63
    ch("Temperature +Y", "C", 'uint16', 169, lm20_word, 'fixed'),               # 64
    ch("Sun Sensor A -Y", "V", 'int16', 171, lambda x: x / 1000, 'fixed'),      # 65
    ch("Sun Sensor B -Y", "V", 'int16', 173, lambda x: x / 1000, 'fixed'),      # 66
    ch("Sun Sensor -Y", "V", 'int16', 175, lambda x: x / 1000, 'fixed'),        # 67
    ch("Temperature -Y", "C", 'uint16', 177, lm20_word, 'fixed'),               # 68
    ch("Sun Sensor A +Z", "V", 'int16', 179, lambda x: x / 1000, 'fixed'),      # 69
    ch("Sun Sensor B +Z", "V", 'int16', 181, lambda x: x / 1000, 'fixed'),      # 70
    ch("Sun Sensor +Z", "V", 'int16', 183, lambda x: x / 1000, 'fixed'),        # 71
    ch("Temperature +Z", "C", 'uint16', 185, lm20_word, 'fixed'),               # 72
    ch("Sun Sensor A -Z", "V", 'int16', 187, lambda x: x / 1000, 'fixed'),      # 73
    ch("vref B -Z", "V", 'int16', 189, lambda x: x / 1000, 'fixed'),            # 74
    ch("Sun Sensor -Z", "V", 'int16', 191, lambda x: x / 1000, 'fixed'),        # 75
    ch("Temperature -Z", "C", 'uint16', 193, lm20_word, 'fixed'),               # 76
    flag("PR", 0, 195),                                                         # 77
    flag("PIM", 1, 195),                                                        # 78
    flag("IDPU", 2, 195),                                                       # 79
    flag("ADB", 3, 195),                                                        # 80
    flag("PTB", 4, 195),                                                        # 81
    flag("SD Enable", 5, 195),                                                  # 82
    flag("MHX", 6, 195),                                                        # 83
    flag("UHF", 7, 195),                                                        # 84
    flag("Antenna Switch", 0, 196),                                             # 85
    flag("Polarization Switch", 1, 196),                                        # 86
    flag("ANT_DEP", 2, 196),                                                    # 87
    flag("SD_IDPU_SEL", 3, 196),                                                # 88
    flag("SPI_F_SEL", 4, 196),                                                  # 89
    flag("CS_SD", 5, 196),                                                      # 90
    flag("OE_MHX", 6, 196),                                                     # 91 (bit 7 of 196 unused)
    flag("PPS_SEL", 0, 197),                                                    # 92
    flag("PTB_SEL_F", 1, 197),                                                  # 93
    flag("UHF_SEL_F", 2, 197),                                                  # 94
    flag("ADB_SEL_F", 3, 197),                                                  # 95
    flag("PIM_SEL_F", 4, 197),                                                  # 96
    flag("ADB_INT", 5, 197),                                                    # 97
    flag("PTB_INT", 6, 197),                                                    # 98
    flag("UHF_INT", 7, 197),                                                    # 99
    ch("Satellite Mode", "", 'byte', 198, raw, 'whole'),                        # 100
    ch("GPS Status", "", 'byte', 199, raw, 'whole'),                            # 101
    ch("Voltage +X", "V", 'byte', 200, lambda x: 5.424 * (x * 16 / 1000), 'fixed'),  # 102
    ch("Voltage +Y", "V", 'byte', 201, lambda x: 5.424 * (x * 16 / 1000), 'fixed'),  # 103
    ch("Voltage -Y", "V", 'byte', 202, lambda x: 5.424 * (x * 16 / 1000), 'fixed'),  # 104
    ch("Voltage -X", "V", 'byte', 203, lambda x: 5.424 * (x * 16 / 1000), 'fixed'),  # 105
    ch("EPS Out Reg Temp", "C", 'byte', 204, lm20_byte, 'fixed'),               # 106
    ch("EPS Temperature 2", "C", 'byte', 205, lm20_byte, 'fixed'),              # 107
    ch("EPS Temperature 3", "C", 'byte', 206, lm20_byte, 'fixed'),              # 108
    ch("Batt Board Temp", "C", 'byte', 207, lm20_byte, 'fixed'),                # 109
    ch("BB Temperature 2", "C", 'byte', 208, lm20_byte, 'fixed'),               # 110
    ch("BB Temperature 3", "C", 'byte', 209, lm20_byte, 'fixed'),               # 111
    ch("BB Temperature 4", "C", 'byte', 210, lm20_byte, 'fixed'),               # 112
    ch("5V Voltage(BB)", "V", 'byte', 211, lambda x: x * 2 * 16 / 1000, 'fixed'),     # 113
    ch("3.3 V Voltage (BB)", "V", 'byte', 212, lambda x: x * 16 / 1000, 'fixed'),     # 114
    ch("PTB Board Temp", "C", 'byte', 213, lambda x: 100 * (x * 16 / 1000) - 75, 'fixed'),  # 115
    ch("PTB 3.3V Voltage", "V", 'byte', 214, lambda x: x * 2 * 16 / 1000, 'fixed'),   # 116
    ch("PTB Vbatt Voltage", "V", 'byte', 215, lambda x: x * 4.3 * 16 / 1000, 'fixed'),  # 117
    ch("PTB Voltage Ref 1", "V", 'byte', 216, lambda x: x * 16 / 1000, 'fixed'),      # 118
    ch("GPS Antenna Temp 1", "C", 'byte', 217, lambda x: x * 16, 'fixed'),      # 119
    ch("GPS Antenna Temp 2", "C", 'byte', 218, lambda x: x * 16, 'fixed'),      # 120
    ch("UHF Board Temp", "C", 'byte', 219, lambda x: x * 16 / 10 - 75, 'fixed'),  # 121
    ch("UHF 3.3V Voltage", "V", 'byte', 220, lambda x: x * 2 * 16 / 1000, 'fixed'),   # 122
    # Byte 221 is not decoded; channel 123 reads the same 16-bit field as channel 20.
    ch("Batt Voltage", "V", 'uint16', 73, lambda x: x * 4.333 / 1000, 'fixed'),  # 123
    ch("UHF Voltage Ref 1", "V", 'byte', 222, lambda x: x * 16 / 1000, 'fixed'),      # 124
    ch("ADB Board Temp", "C", 'byte', 223, lm20_byte, 'fixed'),                 # 125
    ch("ADB 3.3V Voltage", "V", 'byte', 224, lambda x: x * 16 / 1000, 'fixed'),       # 126
    ch("ADB 5V Voltage", "V", 'byte', 225, lambda x: x * 16 / 1000 * (50 / 33), 'fixed'),  # 127
    ch("ADB Periph Volt", "V", 'byte', 226, lambda x: x * 16 / 1000 * (50 / 33), 'fixed'),  # 128
    ch("IDPU Board Temp", "C", 'byte', 227, lambda x: x * 16 / 10 - 75, 'fixed'),  # 129
    ch("IDPU Voltage Ref", "V", 'byte', 228, lambda x: x * 16 / 1000, 'fixed'),       # 130
    ch("IDPU 3.3V Voltage", "V", 'byte', 229, lambda x: x * 16 / 1000, 'fixed'),      # 131
    ch("IDPU Vbatt Voltage", "V", 'byte', 230, lambda x: x * 16, 'fixed'),      # 132
    ch("PXA Temperature", "C", 'byte', 231, lambda x: x * 16, 'fixed'),         # 133
    ch("PIM Board Temp", "C", 'byte', 232, lambda x: x * 16 / 10 - 75, 'fixed'),  # 134
    ch("PIM Voltage Ref", "V", 'byte', 233, lambda x: x * 16 / 1000, 'fixed'),        # 135
    ch("PIM 3.3V Voltage", "V", 'byte', 234, lambda x: x * 2 * 16 / 1000, 'fixed'),   # 136
    ch("PIM PYLD Voltage", "V", 'byte', 235, lambda x: x * 4 * 16 / 1000, 'fixed'),   # 137
    ch("PIM FPGA Core Volt", "V", 'byte', 236, lambda x: x * 2 * 16 / 1000, 'fixed'),  # 138
    ch("PR RF Board Temp", "C", 'byte', 237, lambda x: x * 2, 'fixed'),         # 139
    ch("PR LO Board Temp", "C", 'byte', 238, lambda x: x * 2, 'fixed'),         # 140
    ch("PR PS Board Temp", "C", 'byte', 239, lambda x: x * 2, 'fixed'),         # 141
    ch("PRV Batt Monitor", "V", 'byte', 240, lambda x: x * 0.016 * 7.34 / 2, 'fixed'),  # 142
    ch("PR 3.3V Monitor", "V", 'byte', 241, lambda x: x * 0.016 * 3.3 / 2, 'fixed'),    # 143
    ch("PR 5.0V Monitor", "V", 'byte', 242, lambda x: x * 0.016 * 5 / 2, 'fixed'),      # 144
    ch("PR TCXO Temp", "C", 'byte', 243, raw, 'fixed'),                         # 145
    ch("PR Test Oscillator", "", 'byte', 244, raw, 'fixed'),                    # 146
    ch("FCPU Temp Sensor", "C", 'byte', 245, lambda x: x / 1000, 'fixed'),      # 147
    # Channel 148 sits between the two 32-bit counters and the first magnetometer field.
    ch("Command Queue", "cmds", 'uint16', 115, raw, 'whole'),                   # 148
]

assert len(CHANNELS) == 149


def decode(buf):
    """Returns the 148 channel values: ints for 1..3, doubles (or NO_VALUE)
    for 4..148."""
    values = [None]
    for k in range(1, 149):
        caption, unit, kind, pos, bit, formula, display = CHANNELS[k]
        x = read_field(buf, kind, pos, bit)
        if k <= 3:
            values.append(x)
            continue
        if x is NO_VALUE:
            values.append(NO_VALUE)
            continue
        v = formula(float(x))
        if v is not NO_VALUE and (math.isnan(v) or math.isinf(v)):
            v = NO_VALUE  # a NaN or infinite value has no text
        values.append(v)
    return values


# ---------------------------------------------------------------------------
# Text rules
# ---------------------------------------------------------------------------

LOCALES = {
    # decimal separator, date-time text
    'C': '.',
    'de_DE': ',',
}

C_MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun',
            'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec']


def unix_to_date(n):
    """Calendar arithmetic from 1970-01-01 00:00:00, no time zone."""
    try:
        return datetime.datetime(1970, 1, 1) + datetime.timedelta(seconds=n)
    except OverflowError:
        return None


def date_time_text(n, locale):
    """Short date with a four-digit year, one blank, long time without time
    zone; the date alone at exactly 00:00:00. Both beacons use dates whose day
    of month has two digits, so the C locale's day padding does not matter."""
    d = unix_to_date(n)
    if d is None:
        return ''
    if locale == 'C':
        date = '%d %s %04d' % (d.day, C_MONTHS[d.month - 1], d.year)
    else:
        date = '%02d.%02d.%04d' % (d.day, d.month, d.year)
    if (d.hour, d.minute, d.second) == (0, 0, 0):
        return date
    return '%s %02d:%02d:%02d' % (date, d.hour, d.minute, d.second)


def day_time_text(s):
    """Days rounded toward minus infinity, then hh:mm:ss of the rest."""
    days = math.floor(s / 86400)
    rest = s - days * 86400
    hours = math.floor(rest / 3600)
    minutes = math.floor((rest - hours * 3600) / 60)
    secs = int(rest - hours * 3600 - minutes * 60)
    return '%dd %02d:%02d:%02d' % (days, hours, minutes, secs)


def fixed_text(v, sep):
    """"0.00": the double written with 15 significant digits, that decimal
    rounded half away from zero to two places, no grouping, never -0.00."""
    with localcontext() as ctx:
        ctx.prec = 400
        d = Decimal(format(v, '.15g'))
        q = abs(d).quantize(Decimal('0.01'), rounding=ROUND_HALF_UP)
        text = format(q, 'f')
        if d < 0 and q != 0:
            text = '-' + text
    return text.replace('.', sep)


def round_half_even(v):
    with localcontext() as ctx:
        ctx.prec = 400
        return int(Decimal(v).quantize(Decimal(1), rounding=ROUND_HALF_EVEN))


def whole_text(v):
    """Nearest integer from the exact double, a half to the even neighbour;
    int() of a rounded zero gives "0", never "-0"."""
    return str(round_half_even(v))


def flag_text(v):
    return 'TRUE' if round_half_even(v) == 1 else 'FALSE'


def channel_texts(values, locale):
    sep = LOCALES[locale]
    texts = [None]
    for k in range(1, 149):
        display = CHANNELS[k][6]
        v = values[k]
        if display == 'datetime':
            t = date_time_text(v, locale)
        elif display == 'daytime':
            t = day_time_text(v)
        elif display == 'int':
            t = str(v)
        elif v is NO_VALUE:
            t = ''
        elif display == 'whole':
            t = whole_text(v)
        elif display == 'flag':
            t = flag_text(v)
        else:
            t = fixed_text(v, sep)
        texts.append(t)
    return texts


# ---------------------------------------------------------------------------
# The two beacons
# ---------------------------------------------------------------------------

FRAME_LEN = 245


def fill(pos):
    """Fixed non-zero filler for positions no channel reads (18..28, 221)."""
    return 0xA0 | (pos & 0x0F)


def ax25_call(text, ssid_byte):
    return bytes(ord(c) << 1 for c in text.ljust(6)) + bytes([ssid_byte])


def pack_field(kind, value):
    if isinstance(value, (bytes, bytearray)):
        return bytes(value)
    fmt = {'int32': '<i', 'uint32': '<I', 'uint16': '<H', 'int16': '<h',
           'float32': '<f', 'byte': '<B'}[kind]
    return struct.pack(fmt, value)


def build_beacon(fields, status_bytes):
    """fields: channel -> raw field content (an integer in the field's own
    range, a float for float32, or raw bytes). Channel 123 shares channel 20's
    field and must not be given."""
    buf = [None] * (FRAME_LEN + 1)  # index 0 unused: positions count from 1
    buf[1] = 0x00                                    # KISS data frame, port 0
    dest = ax25_call('CQ', 0xE0)                     # destination, SSID 0
    src = ax25_call('QIB2', 0x60 | (1 << 1) | 0x01)  # source QIB2-1, last address
    for i, b in enumerate(dest + src):
        buf[2 + i] = b
    buf[16] = 0x03                                   # UI frame
    buf[17] = 0xF0                                   # no layer 3
    for pos in range(18, 29):
        buf[pos] = fill(pos)
    buf[221] = fill(221)
    for pos, b in status_bytes.items():
        assert buf[pos] is None
        buf[pos] = b
    assert 123 not in fields
    for k, value in fields.items():
        kind, pos = CHANNELS[k][2], CHANNELS[k][3]
        data = pack_field(kind, value)
        for i, b in enumerate(data):
            assert buf[pos + i] is None, 'channel %d overlaps position %d' % (k, pos + i)
            buf[pos + i] = b
    missing = [p for p in range(1, FRAME_LEN + 1) if buf[p] is None]
    assert not missing, 'positions without content: %r' % missing
    return bytes(buf[1:])


# Nominal beacon: a plausible pass on 10 March 2013. Several readings are chosen
# so that the "0.00" text lands on a half cent whose double lies just below the
# half (15 significant digits must be taken before rounding) or is exactly the
# half (away from zero, not to even), and the two fractional whole-number
# channels land exactly on .5 (to even, not away from zero): for these two the
# reading is picked for the rounding, not for realism.
NOMINAL_FIELDS = {
    1: 1362925325,      # 2013-03-10 14:22:05 UTC
    2: 5023417,         # 58d 03:23:37
    3: 42,
    4: 3, 5: 17,
    6: 1234,            # 123.40 mA
    7: 2687,            # 187 mA
    8: 2211,            # -289 mA, discharging
    9: 98,
    10: 187,            # at 55
    11: 350,            # at 53: 4.095 (double 4.0949999...) -> 4.10
    12: 96, 13: 412, 14: 150, 15: 230, 16: 12, 17: 81,
    18: 212, 19: 58,
    20: 1846,           # also channel 123: 7.998718 V
    21: 49,             # 2.695 (double below the half) -> 2.70
    22: 345,
    23: 143, 24: 301, 25: 456,
    26: 3034,           # 7.585 (double below the half) -> 7.59
    27: 4480,           # exactly 492.5 -> 492 (half to even)
    28: 1650,           # 7.095 (double below the half) -> 7.10
    29: 417,
    30: 238,            # 47.6 -> 48
    31: 12, 32: -7, 33: 23,
    34: -0.5,           # exactly -0.5 -> 0 (half to even; a rounded zero has no sign)
    35: 3,
    36: 183204, 37: 90211,
    148: 2,
    38: 187, 39: -236, 40: 98,
    41: -14,            # -0.175 -> -0.18 (away from zero)
    42: -130,           # exactly -1.625 -> -1.63 (away from zero)
    43: 258,            # 3.225
    44: 36, 45: 38, 46: -12,
    47: 3, 48: -2, 49: 150,
    50: 250,            # exactly 0.125 -> 0.13
    51: -850,           # -0.425 -> -0.43
    52: 417,
    53: 1005,           # 1.005 (double 1.00499999...) -> 1.01
    54: 125,            # exactly 0.125 -> 0.13
    55: 2675,           # 2.675 (double 2.67499999...) -> 2.68
    56: 1576,           # LM20 24.824998... -> 24.82
    57: 15,             # 0.015 -> 0.02
    58: -45,            # -0.045 -> -0.05
    59: 2345,
    60: 1505,           # LM20 30.885002... -> 30.89
    61: 2205, 62: 1415,
    63: 105,            # 0.105 -> 0.11
    64: 1650,
    65: 175, 66: 2315,
    67: -5,             # -0.005 -> -0.01
    68: 1700,
    69: 1885, 70: 1895, 71: 2005,
    72: 1480,
    73: 335, 74: 2085, 75: 1115,
    76: 1620,
    100: 3, 101: 2,
    102: 80, 103: 84, 104: 77, 105: 91,
    106: 115, 107: 94, 108: 97, 109: 92, 110: 99, 111: 96, 112: 101,
    113: 156, 114: 206, 115: 62, 116: 103, 117: 118, 118: 157,
    119: 2, 120: 3, 121: 61, 122: 104,
    124: 155, 125: 95, 126: 207, 127: 206, 128: 209, 129: 63, 130: 154,
    131: 205, 132: 1, 133: 4, 134: 64, 135: 153, 136: 102, 137: 78, 138: 47,
    139: 14, 140: 15, 141: 16, 142: 140, 143: 125, 144: 124, 145: 27,
    146: 170, 147: 5,
}
NOMINAL_STATUS = {
    195: 0xB5,  # PR, IDPU, PTB, SD Enable, UHF
    196: 0xCA,  # Polarization Switch, SD_IDPU_SEL, OE_MHX; bit 7 (not decoded) set
    197: 0x5E,  # PTB_SEL_F, UHF_SEL_F, ADB_SEL_F, PIM_SEL_F, PTB_INT
}

# Extreme beacon: every field at an end of its range.
# Channel 1: the smallest 32-bit count, -2147483648, is 1901-12-13 20:45:52; no
# 32-bit count lies outside the calendar, so the text is the ordinary date-time
# text, with the four-digit-year rule giving 1901.
EXTREME_FIELDS = {
    1: -2147483648,
    2: -1,              # days round toward minus infinity: -1d 23:59:59
    3: 2147483647,
    4: 0xFFFF, 5: 0x8000,
    6: 0xFFFF,
    7: 0x0000,          # -2500
    8: 0xFFFF,
    9: 0xFFFF,
    10: 0xFFFF,         # at 55
    11: 0x0000,         # at 53
    12: 0x8000, 13: 0x7FFF, 14: 0xFFFF, 15: 0x0000, 16: 0x8000, 17: 0xFFFF,
    18: 0xFFFF, 19: 0x0000,
    20: 0xFFFF,         # 1048560 mA, and channel 123: 283.963155 V
    21: 0xFFFF,         # 3604.425 -> 3604.43
    22: 0xFFFF,
    23: 0x8000, 24: 0xFFFF, 25: 0xFFFF,
    26: 0xFFFF,
    27: 0x0000,         # about -277.75 -> -278
    28: 0xFFFF,
    29: 0x8000,
    30: 0xFFFF,         # 13107
    31: -32768, 32: 32767,
    33: 0xFFFF,
    34: b'\xff\xff\xff\xff',  # a NaN: no value
    35: 0xFFFF,
    36: 0x7FFFFFFF,     # the largest count the unsigned reader returns
    37: 0xFFFFFFFF,     # the largest unsigned counter, written in full
    148: 0x8000,
    38: -32768, 39: 32767, 40: -1,      # -0.00128... -> 0.00
    41: -1,             # -0.0125 -> -0.01
    42: -32768, 43: 32767,
    44: -32768, 45: 32767, 46: -1,
    47: -1,             # -0.00333 -> 0.00
    48: -32768, 49: 32767,
    50: -1,             # -0.0005 -> 0.00
    51: 32767, 52: -32768,
    53: -1,             # -0.001 -> 0.00
    54: -32768,
    55: 0xFFFF,         # unsigned: 65.535 (double below the half) -> 65.54
    56: 0xFFFF,         # LM20 beyond the curve: no value
    57: 32767, 58: -1,
    59: 0x8000,         # unsigned: 32.768
    60: 0x0000,         # LM20 about 154.07
    61: -1, 62: -32768, 63: 32767,
    64: 10386,          # LM20: first reading beyond the curve: no value
    65: -32768, 66: 32767, 67: -1,
    68: 10385,          # LM20: last reading on the curve, about -1475.62
    69: -1, 70: -1, 71: -32768,
    72: 0x8000,         # LM20 beyond the curve: no value
    73: 32767, 74: -1, 75: -32768,
    76: 0x7FFF,         # LM20 beyond the curve: no value
    100: 0xFF, 101: 0x00,
    102: 0xFF, 103: 0x00, 104: 0xFF, 105: 0xFF,
    106: 0x00,          # LM20 about 154.07
    107: 0xFF,          # LM20 about -207.19
    108: 0xFF, 109: 0x00, 110: 0xFF, 111: 0x00, 112: 0xFF,
    113: 0xFF, 114: 0xFF, 115: 0xFF, 116: 0x00, 117: 0xFF, 118: 0xFF,
    119: 0xFF, 120: 0x00, 121: 0x00, 122: 0xFF,
    124: 0xFF, 125: 0xFF, 126: 0x00, 127: 0xFF, 128: 0x00, 129: 0xFF,
    130: 0xFF, 131: 0x00, 132: 0xFF, 133: 0x00, 134: 0xFF, 135: 0x00,
    136: 0xFF, 137: 0xFF, 138: 0xFF, 139: 0xFF, 140: 0x00, 141: 0xFF,
    142: 0xFF, 143: 0xFF, 144: 0xFF, 145: 0xFF, 146: 0x00, 147: 0xFF,
}
EXTREME_STATUS = {195: 0xFF, 196: 0xFF, 197: 0xFF}

BEACONS = [
    ('nominal', NOMINAL_FIELDS, NOMINAL_STATUS),
    ('extremes', EXTREME_FIELDS, EXTREME_STATUS),
]


# ---------------------------------------------------------------------------
# Self-checks of the transcription against the worked figures of the format
# ---------------------------------------------------------------------------

def self_check():
    assert {len(CHANNELS[k][0]) <= 19 for k in range(1, 149)} == {True}
    assert CHANNELS[22][0] == 'Solar Connector Cur' and CHANNELS[86][0] == 'Polarization Switch'
    units = {CHANNELS[k][1] for k in range(1, 149)}
    assert units == {'', 's', 'mA', 'V', 'C', 'cmds', 'dBm', 'packets', 'bytes',
                     'Gauss', 'deg/sec', 'g'}, units
    assert [k for k in range(1, 149) if CHANNELS[k][1] == ''] == \
        [4, 5] + list(range(77, 102)) + [146]
    assert [k for k in range(1, 149) if CHANNELS[k][6] == 'whole'] == \
        [4, 5, 27, 30, 31, 32, 34, 35, 36, 37, 100, 101, 148]
    # Every field position from 29 to 245 is read by exactly one channel, apart
    # from byte 221 (unused) and the field at 73 (channels 20 and 123).
    widths = {'int32': 4, 'uint32': 4, 'float32': 4, 'uint16': 2, 'int16': 2,
              'byte': 1, 'bit': 1}
    readers = {}
    for k in range(1, 149):
        kind, pos = CHANNELS[k][2], CHANNELS[k][3]
        for p in range(pos, pos + widths[kind]):
            readers.setdefault(p, set()).add(k)
    assert set(readers) == set(range(29, 246)) - {221}
    assert readers[73] == {20, 123} and readers[74] == {20, 123}
    assert all(len(v) == 1 or p in (73, 74) or p in (195, 196, 197)
               for p, v in readers.items())
    assert readers[196] == set(range(85, 92))

    near = lambda a, b: abs(a - b) < 0.005
    assert near(lm20_byte(0.0), 154.07) and near(lm20_byte(255.0), -207.19)
    assert near(lm20_word(10385.0), -1475.62) and lm20_word(10386.0) is NO_VALUE
    assert abs(CHANNELS[38][5](-32768.0) - -41.9565) < 0.00005
    assert CHANNELS[7][5](0.0) == -2500
    assert near(CHANNELS[27][5](0.0), -277.75)
    assert CHANNELS[20][5](1.0) == 16 and CHANNELS[123][5](1000.0) == 4.333

    for s, t in [(0, '0d 00:00:00'), (90061, '1d 01:01:01'),
                 (2147483647, '24855d 03:14:07'), (59, '0d 00:00:59'),
                 (86399, '0d 23:59:59'), (86400, '1d 00:00:00'),
                 (-1, '-1d 23:59:59'), (-86400, '-1d 00:00:00'),
                 (-86401, '-2d 23:59:59'), (-2147483648, '-24856d 20:45:52')]:
        assert day_time_text(s) == t, (s, day_time_text(s))
    assert date_time_text(1362925325, 'de_DE') == '10.03.2013 14:22:05'
    assert date_time_text(1362925325, 'C') == '10 Mar 2013 14:22:05'
    assert date_time_text(0, 'de_DE') == '01.01.1970'
    assert date_time_text(-1, 'de_DE') == '31.12.1969 23:59:59'
    assert date_time_text(-2147483648, 'de_DE') == '13.12.1901 20:45:52'
    assert date_time_text(2147483647, 'de_DE') == '19.01.2038 03:14:07'

    for v, t in [(2.5, '2'), (3.5, '4'), (-1.5, '-2'), (23.6, '24'), (-0.4, '0'),
                 (-0.5, '0')]:
        assert whole_text(v) == t, (v, whole_text(v))
    assert [flag_text(v) for v in (1.0, 0.0, 0.5, 1.5)] == ['TRUE', 'FALSE', 'FALSE', 'FALSE']
    for v, t in [(25.0, '25.00'), (3.14159, '3.14'), (1234.5, '1234.50'),
                 (-0.004, '0.00'), (-0.005, '-0.01'), (1.005, '1.01'),
                 (0.125, '0.13'), (-0.125, '-0.13'), (1e-20, '0.00')]:
        assert fixed_text(v, '.') == t, (v, fixed_text(v, '.'))
    assert fixed_text(3.3, ',') == '3,30'

    # The beacons' own figures: the address decodes to a "QIB" source.
    for name, fields, status in BEACONS:
        frame = build_beacon(fields, status)
        assert frame[0] == 0 and len(frame) == FRAME_LEN
        call = ''.join(chr(b >> 1) for b in frame[8:14]).strip()
        ssid = (frame[14] & 30) // 2
        assert call == 'QIB2' and ssid == 1


# ---------------------------------------------------------------------------
# Output
# ---------------------------------------------------------------------------

def hex_text(frame):
    lines = []
    for i in range(0, len(frame), 16):
        lines.append(' '.join('%02x' % b for b in frame[i:i + 16]))
    return '\n'.join(lines) + '\n'


def tsv_text(texts):
    out = []
    for k in range(1, 149):
        caption, unit = CHANNELS[k][0], CHANNELS[k][1]
        out.append('%s\t%s\t%s\n' % (caption, texts[k], unit))
    return ''.join(out)


def outputs():
    files = {}
    for name, fields, status in BEACONS:
        frame = build_beacon(fields, status)
        files['beacon_%s.hex' % name] = hex_text(frame)
        values = decode(frame)
        for locale in LOCALES:
            files['channels_%s.%s.tsv' % (name, locale)] = tsv_text(channel_texts(values, locale))
    return files


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    default_out = os.path.normpath(os.path.join(here, '..', '..', 'tests', 'data'))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--out-dir', default=default_out)
    parser.add_argument('--check', action='store_true',
                        help='compare with the files on disk instead of writing them')
    args = parser.parse_args(argv)

    self_check()
    files = outputs()
    stale = []
    if not args.check:
        os.makedirs(args.out_dir, exist_ok=True)
    for name, text in sorted(files.items()):
        path = os.path.join(args.out_dir, name)
        data = text.encode('utf-8')
        if args.check:
            try:
                with open(path, 'rb') as f:
                    if f.read() != data:
                        stale.append(name)
            except OSError:
                stale.append(name)
        else:
            with open(path, 'wb') as f:
                f.write(data)
            print('wrote', path)
    if stale:
        print('out of date:', ', '.join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
