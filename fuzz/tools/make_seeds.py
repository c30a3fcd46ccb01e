#!/usr/bin/env python3
# Seeds of the fuzz/tools harnesses: make_seeds.py KLT.LIB OUT_DIR (one folder per harness).
import os, struct, glob, math, sys
LIB = open(sys.argv[1],'rb').read()
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..')
os.chdir(sys.argv[2]) if os.path.isdir(sys.argv[2]) else (os.makedirs(sys.argv[2]), os.chdir(sys.argv[2]))
lead = ((LIB[4] | LIB[5]<<8) - 1) * 512 + (LIB[2] | LIB[3]<<8)
d = lead + 23
entries = {}
order = []
for s in range(256):
    at = d + s*42
    n = LIB[at]
    if n == 0 or n > 12: continue
    name = LIB[at+1:at+1+n].decode('latin1')
    off, size = struct.unpack('<ii', LIB[at+13:at+21])
    entries[name] = LIB[off:off+size]; order.append(name)
def lib(names):
    body = b''
    slots = b''
    base = lead + 23 + 256*42
    for nm in names:
        data = entries[nm]
        slots += bytes([len(nm)]) + nm.encode('latin1').ljust(12, b'\0') + struct.pack('<ii', base + len(body), len(data)) + b'\0'*21
    slots = slots.ljust(256*42, b'\0')
    return LIB[:lead+23] + slots + body_of(names)
def body_of(names):
    return b''.join(entries[n] for n in names)
def put(dirn, name, data):
    os.makedirs(dirn, exist_ok=True)
    open(os.path.join(dirn, name), 'wb').write(data)
demo = os.path.join(ROOT, 'content', 'demo')
# fonts
for f in glob.glob(demo+'/fonts/*.bdf'):
    put('font', os.path.basename(f), b'\0' + open(f,'rb').read())
# a tiny PSF1 and PSF2
psf1 = bytes([0x36,0x04,0,8]) + bytes(256*8)
put('font','tiny.psf1', b'\1' + psf1)
psf2 = struct.pack('<IIIIIIII', 0x864ab572, 0, 32, 0, 128, 8, 8, 8) + bytes(128*8)
put('font','tiny.psf2', b'\1' + psf2)
# documents
put('documents','menu.txt', b'\0' + open(demo+'/menu.txt','rb').read())
for f in glob.glob(demo+'/articles/*.txt'):
    put('documents', os.path.basename(f), b'\1' + open(f,'rb').read())
for nm in order:
    if nm.endswith('.MNU'): put('documents', nm, b'\2' + entries[nm])
    if nm.endswith('.ART'): put('documents', nm, b'\3' + entries[nm])
# score
for f in glob.glob(demo+'/music/*.score'):
    put('score', os.path.basename(f), b'\0' + open(f,'rb').read())
for nm in order:
    if nm[-4:-3] == '.' and nm[-3:].isdigit():
        put('score', nm, b'\1' + entries[nm])
def wav(bits, ch, rate, n):
    frames = b''
    for i in range(n):
        v = math.sin(i/5.0)
        for c in range(ch):
            frames += struct.pack('<h', int(v*20000)) if bits == 16 else bytes([int(128+v*100)])
    fmt = struct.pack('<HHIIHH', 1, ch, rate, rate*ch*bits//8, ch*bits//8, bits)
    return b'RIFF' + struct.pack('<I', 4+8+16+8+len(frames)) + b'WAVEfmt ' + struct.pack('<I',16) + fmt + b'data' + struct.pack('<I', len(frames)) + frames
put('score','w16.wav', b'\2\x40' + wav(16, 2, 22050, 200))
put('score','w8.wav', b'\2\x10' + wav(8, 1, 8000, 300))
# library pieces
for nm in order:
    e = entries[nm]
    if nm.endswith('.PCX') and len(e) < 70000: put('library', nm, b'\0' + e)
    if nm.endswith('.GFX'): put('library', nm, b'\1' + e)
pcx = sorted((len(entries[n]), n) for n in order if n.endswith('.PCX'))
small = [n for n in order if not n.endswith('.PCX')] + [pcx[0][1]]
put('library', 'small.lib', b'\2' + lib(small))
put('export', 'small.lib', lib(small))
put('library', 'tiny.lib', b'\2' + lib([n for n in order if n.endswith('.MNU') or n.endswith('.FNT')][:3]))
put('export', 'tiny.lib', lib([n for n in order if n.endswith('.MNU') or n.endswith('.FNT')][:3]))
put('export', 'mix.lib', lib([n for n in order if n.endswith('.GFX') or n.endswith('.ART')][:4] + [order[-1]]))
# manifest: the demo's, and small ones
man = open(demo+'/magazine.txt','rb').read()
put('manifest', 'magazine.txt', man)
lines = [l for l in man.split(b'\n') if l and not l.startswith(b'#')]
put('manifest', 'fonts.txt', b'\n'.join(l for l in lines if l.startswith(b'font')) + b'\n')
put('manifest', 'menu.txt', b'\n'.join(l for l in lines if l.startswith(b'font') or l.startswith(b'menu') or l.startswith(b'article')) + b'\n')
put('manifest', 'music.txt', b'\n'.join(l for l in lines if l.startswith(b'module'))[:1000] + b'\n')
# script
put('script', 'tour.script', open(os.path.join(ROOT, 'tests', 'e2e', 'tour.script'),'rb').read())
for f in glob.glob(os.path.join(ROOT, 'tests', 'e2e', '*.script')):
    put('script', os.path.basename(f), open(f,'rb').read())
# input
put('input','keys', b'\x00' + b'abc\r\t\x7f\x1b[A\x1b[1;5B\x1bOP\x1b[15~\x1b[2~\x1bx\x03\x1a')
put('input','mouse', b'\x05' + b'\x1b[<0;10;20M\x1b[<0;10;20m\x1b[<35;5;5M\x1b[<64;1;1M\x1b[M !!\x1b[M#!!')
put('input','utf8', b'\x07' + 'árvíztűrő ░▒▓'.encode())
