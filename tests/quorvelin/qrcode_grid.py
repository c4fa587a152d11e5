#!/usr/bin/python3
# Prints the QR Code symbol that python3-qrcode makes for the bytes on standard input, as one
# segment of the mode given, at the version given, error correction level H and mask pattern 0:
# one line of 0 (light) and 1 (dark) per row, without a quiet zone.
# Usage: qrcode_grid.py numeric|alphanumeric|byte VERSION < text
import sys

import qrcode
from qrcode.util import MODE_8BIT_BYTE, MODE_ALPHA_NUM, MODE_NUMBER, QRData

MODES = {"numeric": MODE_NUMBER, "alphanumeric": MODE_ALPHA_NUM, "byte": MODE_8BIT_BYTE}

data = sys.stdin.buffer.read()
symbol = qrcode.QRCode(version=int(sys.argv[2]), error_correction=qrcode.constants.ERROR_CORRECT_H,
                       mask_pattern=0, border=0)
symbol.add_data(QRData(data, mode=MODES[sys.argv[1]]))
symbol.make(fit=False)
for row in symbol.modules:
    print("".join("1" if dark else "0" for dark in row))
