#!/usr/bin/python3
# vstscan.py PLUGIN.so [INSTANCES]: scans a VST 2.x plug-in as a host's
# scanner does (load, make INSTANCES instances, open each, read the names of
# the plug-in and of every parameter, close them) and prints, on one line,
# the libraries and modules the scan mapped into the process, by base name.
import ctypes, os, re, sys

def mapped():
    return {l.split()[-1] for l in open('/proc/self/maps') if re.search(r'\.so(\.|$)|\.mod$', l.split()[-1])}

before = mapped()
lib = ctypes.CDLL(sys.argv[1], mode=ctypes.RTLD_LOCAL)
Call = ctypes.CFUNCTYPE(ctypes.c_ssize_t, ctypes.c_void_p, ctypes.c_int32, ctypes.c_int32, ctypes.c_ssize_t,
                        ctypes.c_void_p, ctypes.c_float)
master = Call(lambda e, op, i, v, p, o: 2400 if op == 1 else 0)  # audioMasterVersion
entry = lib.VSTPluginMain
entry.restype, entry.argtypes = ctypes.c_void_p, [Call]
text = ctypes.create_string_buffer(256)
made = []
for _ in range(int(sys.argv[2]) if len(sys.argv) > 2 else 1):
    e = entry(master)
    assert e, 'no effect record'
    dispatch = Call(ctypes.c_void_p.from_address(e + 8).value)  # after the 32-bit magic
    dispatch(e, 0, 0, 0, None, 0)  # effOpen
    for op in (45, 47, 48):  # effect, vendor and product names
        dispatch(e, op, 0, 0, text, 0)
    for i in range(ctypes.c_int32.from_address(e + 44).value):  # numParams
        dispatch(e, 8, i, 0, text, 0)  # effGetParamName
    made.append((e, dispatch))
for e, dispatch in made:
    dispatch(e, 1, 0, 0, None, 0)  # effClose
print(' '.join(sorted(re.sub(r'\.so.*', '', os.path.basename(f)) for f in mapped() - before)))
