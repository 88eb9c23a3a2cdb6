# Writes tests/data/office/terms.xls: a minimal BIFF8 workbook (one sheet "Terms", shared texts,
# numbers, a date) in an OLE2 compound file.  python3 make_terms_xls.py > terms.xls
import struct, sys
def rec(t, data): return struct.pack('<HH', t, len(data)) + data
def bof(dt): return rec(0x0809, struct.pack('<HHHHII', 0x0600, dt, 0x0DBB, 0x07CC, 0, 0x06))
def xlstr(s): return struct.pack('<HB', len(s), 0) + s.encode('latin-1')
strings = ['Source', 'Target', '0012', 'Haus']
def globals_(sheetpos):
    g = bof(0x0005) + rec(0x0042, struct.pack('<H', 1200))
    # 16 style XFs + 1 cell XF (BIFF8 XF: 20 bytes)
    fnt = rec(0x0031, struct.pack('<HHHHHBBBB', 200, 0, 0x7FFF, 400, 0, 0, 0, 0, 0) + struct.pack('<BB', 5, 0) + b'Arial')
    g += fnt * 5
    for i in range(16):
        g += rec(0x00E0, struct.pack('<HHHBBBBIIH', 0, 0, 0xFFF5, 0x20, 0, 0, 0, 0, 0, 0x20C0))
    g += rec(0x00E0, struct.pack('<HHHBBBBIIH', 0, 0, 0x0001, 0x20, 0, 0, 0, 0, 0, 0x20C0))
    g += rec(0x00E0, struct.pack('<HHHBBBBIIH', 0, 14, 0x0001, 0x20, 0, 0, 0, 0, 0, 0x20C0))
    g += rec(0x0085, struct.pack('<IBB', sheetpos, 0, 0) + struct.pack('<BB', 5, 0) + b'Terms')
    sst = struct.pack('<II', len(strings), len(strings)) + b''.join(xlstr(s) for s in strings)
    g += rec(0x00FC, sst)
    g += rec(0x000A, b'')
    return g
def sheet():
    s = bof(0x0010) + rec(0x0200, struct.pack('<IIHHH', 0, 3, 0, 3, 0))
    s += rec(0x00FD, struct.pack('<HHHI', 0, 0, 16, 0)) + rec(0x00FD, struct.pack('<HHHI', 0, 1, 16, 1))
    s += rec(0x00FD, struct.pack('<HHHI', 1, 0, 16, 2)) + rec(0x00FD, struct.pack('<HHHI', 1, 1, 16, 3))
    s += rec(0x0203, struct.pack('<HHHd', 2, 0, 16, 7.0)) + rec(0x0203, struct.pack('<HHHd', 2, 2, 17, 45000.0))
    s += rec(0x000A, b'')
    return s
g0 = globals_(0)
stream = globals_(len(g0)) + sheet()
stream += b'\0' * (4096 - len(stream)) if len(stream) < 4096 else b''
nsec = (len(stream) + 511) // 512
stream = stream.ljust(nsec * 512, b'\0')
FREE, END, FATS = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD
fat = [FATS, END] + [3 + i for i in range(nsec - 1)] + [END]
fat += [FREE] * (128 - len(fat))
hdr = bytes.fromhex('D0CF11E0A1B11AE1') + b'\0' * 16 + struct.pack('<HHHHH', 0x3E, 3, 0xFFFE, 9, 6) + b'\0' * 6
hdr += struct.pack('<IIIIIIIII', 0, 1, 1, 0, 4096, END, 0, END, 0)
hdr += struct.pack('<I', 0) + struct.pack('<I', FREE) * 108
assert len(hdr) == 512
def dirent(name, typ, child, start, size, color=1):
    n = (name + '\0').encode('utf-16-le') if name else b''
    e = n.ljust(64, b'\0') + struct.pack('<HBB', len(n), typ, color) + struct.pack('<III', FREE, FREE, child)
    e += b'\0' * 16 + struct.pack('<I', 0) + b'\0' * 16 + struct.pack('<IIi', start, size, 0)
    assert len(e) == 128, len(e)
    return e
d = dirent('Root Entry', 5, 1, END, 0) + dirent('Workbook', 2, FREE, 2, len(stream)) + dirent('', 0, FREE, 0, 0, 0) * 2
sys.stdout.buffer.write(hdr + b''.join(struct.pack('<I', x) for x in fat) + d + stream)
