#!/usr/bin/python3
"""Writes small valid inputs for every fuzz target: seeds.py <dir> [zvtool]
makes <dir>/<target>/... with sox, flac, oggenc, libsndfile and by hand;
with zvtool, also state chunks and the documents they hold."""
import ctypes, os, struct, subprocess, sys, tempfile

out = sys.argv[1]
tmp = tempfile.mkdtemp()


def put(target, name, data):
    d = os.path.join(out, target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), 'wb') as f:
        f.write(data)


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def sox(name, *opts, frames=24, channels=1):
    p = os.path.join(tmp, name)
    run('sox', '-n', '-r', '8000', '-c', str(channels), *opts, p, 'synth', '%ds' % frames, 'sine', '440')
    return open(p, 'rb').read()


def chunk(tag, body, be=False):
    pad = b'\0' if len(body) % 2 else b''
    return tag + struct.pack('>I' if be else '<I', len(body)) + body + pad


# WAV in every sample form the reader takes.
for name, opts in [('u8.wav', ['-e', 'unsigned', '-b', '8']), ('s16.wav', ['-b', '16']),
                   ('s24.wav', ['-b', '24']), ('s32.wav', ['-b', '32']),
                   ('f32.wav', ['-e', 'float', '-b', '32']), ('f64.wav', ['-e', 'float', '-b', '64']),
                   ('alaw.wav', ['-e', 'a-law']), ('ulaw.wav', ['-e', 'u-law'])]:
    put('wave', name, sox(name, *opts))
put('wave', 'stereo.wav', sox('st.wav', '-b', '16', channels=2))
put('wave', 'ext.wav', sox('ext.wav', '-b', '16', channels=3))

# WAV with loops, labels (the lower-case list the reader takes), markers, instrument and tempo chunks.
frames = 32
pcm = b''.join(struct.pack('<h', (i * 997) % 30000 - 15000) for i in range(frames))
fmt = struct.pack('<HHIIHH', 1, 1, 8000, 16000, 2, 16)
smpl = struct.pack('<9I', 0, 0, 125000, 60, 0, 0, 0, 2, 0)
smpl += struct.pack('<6I', 1, 0, 4, 20, 0, 0) + struct.pack('<6I', 2, 1, 8, 300, 0, 0)
cue = struct.pack('<I', 3) + b''.join(struct.pack('<II4sIII', i, 0, b'data', 0, 0, pos)
                                      for i, pos in [(1, 2), (3, 3), (4, 30)])
adtl = b'adtl' + chunk(b'labl', struct.pack('<I', 1) + b'first\0') + \
    chunk(b'labl', struct.pack('<I', 3) + b'zv:start\0') + chunk(b'labl', struct.pack('<I', 4) + b'zv:end\0')
acid = struct.pack('<IHHfIHHf', 3, 62, 0x8000, 0, 4, 4, 4, 120.0)
inst = bytes([61, 0xfb, 0, 0, 127, 1, 127])
body = b'WAVE' + chunk(b'fmt ', fmt) + chunk(b'smpl', smpl) + chunk(b'inst', inst) + chunk(b'cue ', cue) + \
    chunk(b'list', adtl) + chunk(b'acid', acid) + chunk(b'data', pcm)
wav_loops = b'RIFF' + struct.pack('<I', len(body)) + body
put('wave', 'loops.wav', wav_loops)
put('wave_image', 'loops.wav', wav_loops)
put('wave_image', 's16.wav', sox('s16.wav', '-b', '16'))
put('wave_image', 'f32.wav', sox('f32.wav', '-e', 'float', '-b', '32', channels=2))
put('riff', 'loops.wav', wav_loops)
put('riff', 'nested.riff', b'RIFF' + struct.pack('<I', 30) + b'TEST' +
    chunk(b'LIST', b'INFO' + chunk(b'INAM', b'abc') + chunk(b'ICMT', b'')) + b'\x01\x02')

# AIFF and AIFC.
put('wave', 's16.aiff', sox('s16.aiff', '-b', '16'))
put('wave', 's24.aiff', sox('s24.aiff', '-b', '24', channels=2))
put('wave', 's8.aiff', sox('s8.aiff', '-b', '8'))
put('wave', 'f32.aifc', sox('f32.aifc', '-e', 'float', '-b', '32'))
put('wave', 'none.aifc', sox('none.aifc', '-b', '16'))


def ext80(rate):
    # The 80-bit rate of COMM.
    import math
    m, e = math.frexp(rate)
    return struct.pack('>HQ', 16383 + e - 1, int(m * (1 << 64)))


mark = struct.pack('>H', 2) + struct.pack('>HI', 1, 4) + b'\x05begin' + struct.pack('>HI', 2, 20) + b'\x03end'
instc = bytes([60, 0, 0, 127, 0, 127]) + struct.pack('>h', 0) + struct.pack('>HHH', 1, 1, 2) + \
    struct.pack('>HHH', 0, 0, 0)
comm = struct.pack('>hIh', 1, frames, 16) + ext80(8000)
ssnd = struct.pack('>II', 0, 0) + b''.join(struct.pack('>h', (i * 997) % 30000 - 15000) for i in range(frames))
form = b'AIFF' + chunk(b'COMM', comm, True) + chunk(b'MARK', mark, True) + chunk(b'INST', instc, True) + \
    chunk(b'SSND', ssnd, True)
put('wave', 'loops.aiff', b'FORM' + struct.pack('>I', len(form)) + form)

# DWVW through libsndfile.
try:
    sf = ctypes.CDLL('libsndfile.so.1')

    class Info(ctypes.Structure):
        _fields_ = [('frames', ctypes.c_int64), ('samplerate', ctypes.c_int), ('channels', ctypes.c_int),
                    ('format', ctypes.c_int), ('sections', ctypes.c_int), ('seekable', ctypes.c_int)]

    sf.sf_open.restype = ctypes.c_void_p
    sf.sf_open.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.POINTER(Info)]
    sf.sf_writef_float.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_float), ctypes.c_int64]
    sf.sf_close.argtypes = [ctypes.c_void_p]
    for name, sub, ch in [('dwvw16.aifc', 0x0041, 1), ('dwvw24.aifc', 0x0042, 1)]:
        p = os.path.join(tmp, name).encode()
        info = Info(0, 8000, ch, 0x020000 | sub, 0, 0)
        h = sf.sf_open(p, 0x20, ctypes.byref(info))
        n = 40
        buf = (ctypes.c_float * (n * ch))(*[((i * 37) % 100 - 50) / 60.0 for i in range(n * ch)])
        sf.sf_writef_float(h, buf, n)
        sf.sf_close(h)
        put('wave', name, open(p, 'rb').read())
except OSError:
    pass

# LM8953: 32-byte header (loop flag at 22, rate code at 23, loop bounds), 12-bit pairs.
for name, flag, code in [('plain.lm', 0, 2), ('loop.lm', ord('I'), 3), ('guess.lm', 0, 0)]:
    head = b'LM8953\0' + bytes(15) + bytes([flag, code]) + struct.pack('<II', 3, 10)
    put('wave', name, head + bytes((i * 53) & 255 for i in range(31)))

# FLAC and Ogg Vorbis from a short WAV.
src = os.path.join(tmp, 'src.wav')
run('sox', '-n', '-r', '8000', '-c', '1', '-b', '16', src, 'synth', '64s', 'sine', '300')
run('flac', '-s', '-f', '--no-padding', '-o', os.path.join(tmp, 'a.flac'), src)
put('wave', 'a.flac', open(os.path.join(tmp, 'a.flac'), 'rb').read())
src2 = os.path.join(tmp, 'src2.wav')
run('sox', '-n', '-r', '8000', '-c', '2', '-b', '24', src2, 'synth', '40s', 'sine', '300')
run('flac', '-s', '-f', '--no-padding', '-o', os.path.join(tmp, 'b.flac'), src2)
put('wave', 'b.flac', open(os.path.join(tmp, 'b.flac'), 'rb').read())
# A regression case: a stream info claiming 900 million samples (3.6 GB of
# floats, within the 8,192 samples a byte a constant frame can pack) over 3 s
# of noise. The reader once allocated and cleared the claim before decoding
# a frame.
noise = os.path.join(tmp, 'noise.wav')
run('sox', '-n', '-r', '44100', '-c', '1', '-b', '16', noise, 'synth', '3', 'whitenoise')
run('flac', '-s', '-f', '--no-padding', '-o', os.path.join(tmp, 'noise.flac'), noise)
claim = bytearray(open(os.path.join(tmp, 'noise.flac'), 'rb').read())
total = 900000000
claim[21] = (claim[21] & 0xF0) | (total >> 32)
claim[22:26] = (total & 0xFFFFFFFF).to_bytes(4, 'big')
put('wave', 'claim.flac', bytes(claim))
run('oggenc', '-Q', '-q', '-1', '-o', os.path.join(tmp, 'a.ogg'), src)
put('wave', 'a.ogg', open(os.path.join(tmp, 'a.ogg'), 'rb').read())

# Settings files as the plug-in writes them and as people edit them.
ini = '[Paths]\r\nLast=/home/u/a.wav\r\n\r\n[Engine]\r\nVoices=64\r\nQuality = "2"\r\n'
put('settings', 'utf16.ini', b'\xff\xfe' + ini.encode('utf-16-le'))
put('settings', 'utf8.ini', b'\xef\xbb\xbf' + '; note\n[engine]\nvoices=-3\n[Paths]\nlast=\u00e9\n'.encode())
put('settings', 'bytes.ini', b'[Paths]\nLast=\xe9\xff\n[Engine]')

# XML: a plain document and documents of every kind the schemas describe.
put('xml', 'plain.xml', b'<?xml version="1.0"?>\n<a xmlns:p="urn:x" p:k="1" k="2"><p:b>t&amp;x</p:b><stop/>'
    b'<![CDATA[c]]><?pi d?><!-- c --></a>')
put('xml', 'utf16.xml', '<?xml version="1.0" encoding="utf-16"?><r a="&#x263A;">text</r>'.encode('utf-16'))
bodies = {
    'bank': '><zv:wave zv:path="a.wav"/><zv:program zv:path="p.zvp"/><zv:performance zv:path="x" zv:active="1"/>'
            '</zv:bank>',
    'program': ' zv:name="p"><zv:wave zv:id="1" zv:path="a.wav" zv:root="60"><zv:loop zv:start="0" zv:end="9" '
               'zv:mode="forward"/></zv:wave><zv:range/></zv:program>',
}
doc_targets = {'bank': 'doc_bank', 'program': 'doc_program', 'performance': 'doc_performance',
               'wavematrix': 'doc_wavematrix'}
for kind in ['bank', 'program', 'performance', 'wavematrix']:
    ns = 'http://schemas.zelvic.example/2.0/' + kind
    doc = ('<?xml version="1.0" encoding="utf-16"?>\n<zv:%s xmlns:zv="%s" '
           'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:schemaLocation="%s %s.xsd" '
           'zv:created-by="1" zv:compat="1"%s\n') % (kind, ns, ns, kind, bodies.get(kind, '/>'))
    put('xml_validated', kind + '.xml', doc.encode('utf-16'))
    put('xml_quick', kind + '.xml', doc.encode('utf-16'))
    put(doc_targets[kind], kind + '.xml', doc.encode('utf-16'))
    if kind == 'bank':
        # NEL and LINE SEPARATOR in a value and a comment: the library counts no column for them there.
        odd = doc.replace('bank.xsd', '\u8585\u0085bank.xsd').replace('><zv:wave', '><!--\u2028--><zv:wave')
        put('xml_quick', 'bank-nel.xml', odd.encode('utf-16'))
        # A line end inside the declaration, which the library counts no line for.
        put('xml_quick', 'bank-decl.xml', doc.replace('<?xml ', '<?xml\n').encode('utf-16'))

# Standard MIDI files: format 0 and 1, running status, tempo and time signature.
def track(events):
    return chunk(b'MTrk', events, True)


t0 = b'\x00\xff\x51\x03\x07\xa1\x20' + b'\x00\xff\x58\x04\x03\x02\x18\x08' + b'\x00\x90\x3c\x64' + \
    b'\x60\x3c\x00' + b'\x00\xc0\x05' + b'\x81\x00\xb0\x07\x64' + b'\x00\xff\x2f\x00'
put('midifile', 'format0.mid', chunk(b'MThd', struct.pack('>HHH', 0, 1, 96), True) + track(t0))
t1 = b'\x00\xff\x51\x03\x0f\x42\x40' + b'\x83\x00\xff\x51\x03\x07\xa1\x20' + b'\x00\xff\x2f\x00'
t2 = b'\x00\x91\x40\x50' + b'\x86\x00\x81\x40\x00' + b'\x00\xe1\x00\x40' + b'\x00\xf0\x02\x7e\xf7' + b'\x00\xff\x2f\x00'
put('midifile', 'format1.mid', chunk(b'MThd', struct.pack('>HHH', 1, 2, 192), True) + track(t1) + track(t2))

# Peak files: header, the three levels' table, then maximum/minimum pairs.
for name, rate, frames, channels in [('mono.reapeaks', 4000, 100, 1), ('stereo.reapeaks', 8000, 6000, 2)]:
    per = [rate // 400, rate // 10, rate]
    counts = [frames // p + 1 for p in per]
    head = b'RPKN' + bytes([channels, 3]) + struct.pack('<IiI', rate, 1000, 4321)
    table = b''.join(struct.pack('<II', p, c) for p, c in zip(per, counts))
    entries = b''.join(struct.pack('<hh', (i * 131) % 30000, -((i * 71) % 30000))
                       for i in range(sum(counts) * channels))
    put('peaks', name, head + table + entries)

# Instruments, packed by the importers' own test packers.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'zelvic', 'docs', 'tests', 'data'))
import sf2, exs, akp  # noqa: E402
put('soundfont', 'stereo.sf2', sf2.build(
    [dict(name='Pad L', type=4, link=1, loop=(2, 30)), dict(name='Pad R', type=2, link=0, loop=(2, 30)),
     dict(name='M', corr=-120, loop=(1, 8))],
    [('I', [[(17, -500), (53, 0), (54, 1)], [(17, 500), (53, 1), (54, 1)]]),
     ('J', [[(34, -12000)], [(43, (0, 59)), (53, 2), (54, 3), (8, 9000), (11, 1200)]])],
    [('P', 0, 0, [[(41, 0)]]), ('Q', 1, 0, [[(43, (40, 80)), (52, 10), (41, 1)]])]))
put('sfz', 'regions.sfz', b'// kit\n<control> default_path=x/\n<group> ampeg_release=2 transpose=1\n'
    b'<region> sample=a.wav lokey=c4 hikey=72 loop_mode=loop_continuous loopstart=10 loopend=0\n'
    b'<region> key=40 on_locc64=10 lobend=-8192 fil_type=lpf_2p cutoff=1000 amplfo_depth=3\n')
put('exs', 'kit.exs', b''.join([exs.instrument(), exs.params([(4, -2), (44, 1), (243, 3), (62, 7), (173, 8), (0, -3),
                                                               (0, -1), (0, 500), (0, 0)]),
                                 exs.group(7, 'G', pan=-50, keys=(0, 127), release=True),
                                 exs.zone(1, 'Z', 1, 7, 36, 47, loop=(1, 9), level=-6.0)]))
put('exs', 'kit-be.exs', b''.join([exs.instrument(False), exs.group(7, 'G', little=False),
                                    exs.zone(1, 'Z', 1, 7, 36, 47, little=False)]))
put('akp', 'program.akp', akp.program([akp.chunk(b'tune', bytes(22)), akp.chunk(b'lfo ', bytes([0, 5, 50, 10, 80, 1, 1, 20, 0, 3, 4, 5])),
                                        akp.chunk(b'mods', bytes(range(38))),
                                        akp.kgrp(akp.kloc(48, 59), akp.env(release=100), akp.filt(23), akp.zone('Kick'),
                                                 akp.zone('Snare', vel=(10, 90)))]))

# Windows bitmaps in every depth the decoder takes, bottom-up and top-down,
# with and without bit fields.
def bmp(w, h, bits, header=40, compression=0, masks=b'', topdown=False):
    n = 1 << bits if bits <= 8 else 0
    if header == 12:
        dib = struct.pack('<IHHHH', 12, w, h, 1, bits)
        palette = bytes((i * 29) % 256 for i in range(3 * n))
    else:
        dib = struct.pack('<IiiHHIIiiII', header, w, -h if topdown else h, 1, bits, compression, 0, 0, 0, n, 0)
        dib = (dib + masks)[:header].ljust(header, b'\0') + (masks if header == 40 else b'')
        palette = bytes((i * 37) % 256 for i in range(4 * n))
    stride = (w * bits + 31) // 32 * 4
    pix = bytes((i * 53) % 256 for i in range(stride * h))
    off = 14 + len(dib) + len(palette)
    return b'BM' + struct.pack('<IHHI', off + len(pix), 0, 0, off) + dib + palette + pix


for bits in (1, 4, 8, 24, 32):
    put('bmp', 'd%d.bmp' % bits, bmp(5, 3, bits))
    put('bmp', 'd%d-top.bmp' % bits, bmp(5, 3, bits, topdown=True))
put('bmp', 'core8.bmp', bmp(5, 3, 8, header=12))
put('bmp', 'fields40.bmp', bmp(5, 3, 32, compression=3, masks=struct.pack('<3I', 0xff0000, 0xff00, 0xff)))
put('image_header', 'd24.bmp', bmp(5, 3, 24))
put('image_header', 'core8.bmp', bmp(5, 3, 8, header=12))
put('image_header', 'top.bmp', bmp(5, 3, 8, topdown=True))
put('image_header', 'head.png', b'\x89PNG\r\n\x1a\n' + struct.pack('>I4sIIBBBBB', 13, b'IHDR', 7, 3, 8, 6, 0, 0, 0))
put('image_header', 'head.jpg', b'\xff\xd8\xff\xe0' + struct.pack('>H', 4) + b'JF' +
    b'\xff\xc0' + struct.pack('>HBHHB', 11, 8, 3, 7, 1) + b'\x01\x11\x00')
for mode, opts in (('rgb', ()), ('grey', ('-colorspace', 'Gray')), ('progressive', ('-interlace', 'Plane'))):
    jpg = os.path.join(tmp, mode + '.jpg')
    run('convert', '-size', '6x4', 'gradient:red-blue', *opts, jpg)
    with open(jpg, 'rb') as f:
        put('jpeg', mode + '.jpg', f.read())
put('bmp', 'fields124.bmp', bmp(5, 3, 32, header=124, compression=3,
                                masks=struct.pack('<4I', 0xff, 0xff00, 0xff0000, 0xff000000)))

# The synthesizer's chunk (first byte: 0 bank, 1 preset) in its current
# layout, byte-swapped, and an older one; Velisa.con as written and longer.
prog = bytearray(115184)
prog[0] = ord('L')
struct.pack_into('<i', prog, 1, 2)
struct.pack_into('<f', prog, 115105, 120.0)
put('velisa_chunk', 'bank.bin', b'\0' + bytes(prog))
put('velisa_chunk', 'preset.bin', b'\1' + bytes(prog))
swapped = bytearray(prog)
swapped[0] = ord('B')
struct.pack_into('>i', swapped, 1, 2)
struct.pack_into('>f', swapped, 29, 0.5)
put('velisa_chunk', 'swapped.bin', b'\0' + bytes(swapped))
old = bytearray(115192)
old[0] = ord('L')
struct.pack_into('<i', old, 1, 1)
put('velisa_chunk', 'v1-115192.bin', b'\0' + bytes(old))
put('velisa_chunk', 'short.bin', b'\0L\1\0')
con = b'Quorvin -Velisa    -Configuration    \x1a\0\0' + struct.pack('<ii', 1000, 415) + bytes(range(256)) + bytes(159)
put('velisa_config', 'Velisa.con', con)
put('velisa_config', 'long.con', con[:44] + struct.pack('<i', 900) + bytes(900))

# State chunks made by the sampler itself, and the documents inside them.
def records(data):
    at = 0
    while at + 8 <= len(data):
        tag, size = data[at:at + 4], struct.unpack('<I', data[at + 4:at + 8])[0]
        yield tag, data[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)


def document_of(body):
    # Time and size, the document's UTF-16 path up to its zero unit, the text.
    at = 16
    while at + 2 <= len(body) and body[at:at + 2] != b'\0\0':
        at += 2
    text = body[at + 2:]
    if text.endswith(b'\0\0'):
        text = text[:-2]
    return b'\xff\xfe' + text


if len(sys.argv) > 2:
    zvtool = sys.argv[2]
    run('sox', '-n', '-r', '8000', '-c', '1', '-b', '16', os.path.join(tmp, 'a.wav'), 'synth', '32s', 'sine', '440')
    open(os.path.join(tmp, 'inst.sfz'), 'w').write(
        '<group> ampeg_release=2 <region> sample=a.wav lokey=40 hikey=60 loop_mode=loop_continuous\n'
        '<region> sample=a.wav key=72 cutoff=1000 fil_type=lpf_2p\n')
    open(os.path.join(tmp, 'inst.sf2'), 'wb').write(open(os.path.join(out, 'soundfont', 'stereo.sf2'), 'rb').read())
    kinds = {b'prgm': 'doc_program', b'perf': 'doc_performance', b'bank': 'doc_bank', b'mtrx': 'doc_wavematrix'}
    for name in ['inst.sfz', 'inst.sf2']:
        state = os.path.join(tmp, name + '.chunk')
        run(zvtool, 'chunk', '--import', os.path.join(tmp, name), '-o', state)
        data = open(state, 'rb').read()
        put('state_chunk', name + '.chunk', data)
        for i, (tag, body) in enumerate(records(data)):
            if tag in kinds:
                put(kinds[tag], '%s-%d.xml' % (name, i), document_of(body))
                put('xml_quick', '%s-%d.xml' % (name, i), document_of(body))
# The multi-effect: its host chunks, preset files, assignment and settings files.
def tb_program(name, legacy=False):
    v = [0.0] * 31
    v[0] = 1.0; v[3] = 26 / 127; v[6] = 0.45
    if legacy:
        e = b''.join(struct.pack('<BBhffB3x', 0, 0, 16 + i % 15, 0.0, 1.0, i & 1) for i in range(52))
    else:
        e = b''.join(struct.pack('<BhffB', i == 3, 16 + i % 15, 0.0, 1.0, i & 1) for i in range(52))
    return struct.pack('<24s31f', name, *v) + e
def tb_fx(bank, chunk, cur=0):
    if bank:
        head = struct.pack('>4si4si4siii', b'CcnK', 0, b'FBCh', 1, b'QVF1', 1, 128, cur) + bytes(124)
    else:
        head = struct.pack('>4si4si4sii28s', b'CcnK', 0, b'FPCh', 1, b'QVF1', 1, 31, b'x')
    body = head + struct.pack('>i', len(chunk)) + chunk
    return body[:4] + struct.pack('>i', len(body) - 8) + body[8:]
put('tambrel_chunk', 'program.bin', tb_program(b'P') + b'\x01')
put('tambrel_chunk', 'legacy.bin', tb_program(b'L', True) + b'\x01')
put('tambrel_chunk', 'bank.bin', tb_program(b'B') * 128 + b'\x00')
put('tambrel_fx', 'bank.fxb', tb_fx(True, tb_program(b'B') * 128, 3))
put('tambrel_fx', 'program.fxp', tb_fx(False, tb_program(b'P')))
put('tambrel_fx', 'legacy.fxp', tb_fx(False, tb_program(b'L', True)))
tb_ma = b'Quorvin -Tambrel   -MIDI Assign       \x1a\x00'
put('tambrel_ma', 'native.ma', tb_ma + struct.pack('<II', 1050, 52) + tb_program(b'')[148:])
put('tambrel_ma', 'swapped.ma', tb_ma + struct.pack('>II', 1050, 2) + struct.pack('>BhffB', 0, 7, 0.0, 1.0, 1) * 2)
put('tambrel_ma', 'v1.ma', tb_ma + struct.pack('<II', 1, 52) + tb_program(b'', True)[148:])
tb_con = b'Quorvin -Tambrel   -Configuration     \x1a\x00'
put('tambrel_con', 'native.con', tb_con + struct.pack('<IIB', 0x1020000, 1, 1))
put('tambrel_con', 'swapped.con', tb_con + struct.pack('>IIB', 0x1020000, 1, 1))
put('tambrel_con', 'old.con', tb_con + struct.pack('<II2B', 1100, 2, 1, 0))
# Velisa's library banks, written by the library tool from sox's WAVs.
here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
vlib = os.environ.get('VELISA_LIB') or next(
    (p for p in (os.path.join(here, b, 'tools/velisa-lib/velisa-lib') for b in ('build-clang', 'build'))
     if os.access(p, os.X_OK)), None)
if vlib:
    sox('vcycle.wav', '-b', '16', frames=40)
    run(vlib, 'smp', os.path.join(tmp, 'v.smp'), '--loop', '1', os.path.join(tmp, 'vcycle.wav'),
        os.path.join(tmp, 'vcycle.wav'))
    put('velisa_samples', 'cycles.smp', open(os.path.join(tmp, 'v.smp'), 'rb').read())
    run(vlib, 'wvt', os.path.join(tmp, 'v.wvt'), '--kind', '1', 'A:1:0,0,60,47/0,1,72,127', 'B:0:')
    put('velisa_wavetables', 'kit.wvt', open(os.path.join(tmp, 'v.wvt'), 'rb').read())
vs = b'Quorvin -Velisa    -Samples          \x1a\0B' + struct.pack('>iiiii', 1, 1, 8000, 2, 5) + b'\1\2\3\4\5'
put('velisa_samples', 'swapped-odd.smp', vs)
vw = b'Quorvin -Velisa    -Wavetables       \x1a\0B' + struct.pack('>iii', 1, 0, 1) + b'W'.ljust(24, b'\0')
put('velisa_wavetables', 'swapped.wvt', vw + b'\1' + struct.pack('>h4h', 1, 0, 0, 60, 127))
vp = b'Quorvin -Velisa    -Patches          \x1a\0L' + struct.pack('<ii', 1, 2)
vp += b'One'.ljust(24, b'\0') + struct.pack('<hhi', 1, 1, 28 + 8 + 4 + 36) + b'p'.ljust(24, b'\0')
vp += struct.pack('<i2f', 2, 0.5, 1.0) + struct.pack('<i9f', 9, *([0.5] * 8 + [120.0]))
vp += b'Two'.ljust(24, b'\0') + struct.pack('<hhi', 2, 2, 2 * 28 + 4) + (b'a'.ljust(24, b'\0') + struct.pack('<i', 0)) * 2
vp += struct.pack('<i', 0)
put('velisa_patches', 'two.pth', vp)
put('velisa_patches', 'user.usr', vp[:20] + b'User             ' + vp[37:])
put('velisa_patches', 'Velisa.plc', b'Quorvin -Velisa    -Patch Color      \x1a\0L' + struct.pack('<iiii3h', 1, 1, 7, 3, 7, 1, 2))
atm = b'Quorvin -Velisa    -Automation       \x1a\0\0' + struct.pack('<i', 1000)
for n in (17, 20, 661, 1108, 1108, 3):
    atm += struct.pack('<i', n) + struct.pack('<Bhffb', 1, 7, 0.0, 1.0, 0) * n
atm += struct.pack('<i', 128) + struct.pack('<128i', *range(30000, 30128))
put('velisa_automation', 'Velisa.atm', atm)
put('velisa_automation', 'short.atm', atm[:300])

# Sequencer files: the pattern tests' MIDI fixtures and a pattern of each byte order.
smf_dir = os.path.join(tmp, 'smf')
run(sys.executable, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), 'velisa', 'editor',
                                 'tests', 'make_smf.py'), smf_dir)
for name in sorted(os.listdir(smf_dir)):
    put('velisa_patterns', name, open(os.path.join(smf_dir, name), 'rb').read())
put('velisa_patterns', 'little.ptn', b'L' + struct.pack('<661f', *([0.5] * 661)))

# Skin texts: the built-in ones and the language's edge cases.
data_dir = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), 'resources', 'data')
for name in ('DEFAULT.SKIN', 'BUTTONS-DEFAULT.SKINC'):
    put('skin', name.lower(), open(os.path.join(data_dir, name), 'rb').read())
for i, text in enumerate([
        b'/* a */ b { font: bold; } // note',
        b'@import "#buttons-default.skinc" // why\r\nx {} y { a: b; }',
        b'a, , b { font: 9,5px; } a,,b { font: 9.5px rgb(300, 0, 0); } a > b { x: y; }',
        b'listbox:active, foldingpane<header.vertical, button.name#x { frame: 7px rounded #444444; }',
        b'a { background: url(#btn-undo.png?2, 1, 2, 3) url(#x.png?) url("#greypanel.png", 32, 26, 32, 26); }',
        b'a { position: 0/0 2 left middle pack 1/2/3/4; style: shift; weight: 2 3; font: "Segoe UI" 9.5 #cccccc; }',
        b'a { x: y; }\n@import "late.skin"\n']):
    put('skin', 'edge%d.skin' % i, text)
