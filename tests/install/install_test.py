#!/usr/bin/python3
"""cmake --install of a build tree, as a user and a packager run it:
install_test.py BUILD SOURCE

The plug-ins' folders hold their 16 files, stripped with --strip and keeping
their symbols without it; the component "tools" puts vsthost and zvtool into
bin/ and the modules zvtool loads into lib/mvsuite/; no installed file names
the build tree (so two trees of one commit can build the same files); each installed file loads its modules from where the install
put them, and a copy without them names the file it missed."""
import os
import shutil
import subprocess
import sys
import tempfile

build = os.path.realpath(sys.argv[1])
source = os.path.realpath(sys.argv[2])
failures = []


def fail(message):
    failures.append(message)


def run(cmd, cwd=None, debug=False):
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(tmp, "home"), XDG_CONFIG_HOME=os.path.join(tmp, "home"))
    if debug:
        env["LD_DEBUG"] = "files"
    return subprocess.run(cmd, cwd=cwd, env=env, capture_output=True, text=True, errors="replace")


def install(prefix, *extra):
    r = run(["cmake", "--install", build, "--prefix", prefix] + list(extra))
    if r.returncode != 0:
        fail("cmake --install %s: %s%s" % (" ".join(extra), r.stdout, r.stderr))


def files(root):
    return sorted(os.path.relpath(os.path.join(d, f), root) for d, _, fs in os.walk(root) for f in fs)


def sections(path):
    r = run(["readelf", "-S", "-W", path])
    return {line.split()[1] for line in r.stdout.splitlines() if "] " in line and len(line.split()) > 1}


def loaded_modules(stderr):
    """The modules of ours a run loaded, from the loader's trace."""
    return sorted({line.split("calling init: ")[1].strip() for line in stderr.splitlines()
                   if "calling init: " in line and line.strip().endswith(".mod")})


tmp = tempfile.mkdtemp(prefix="mv-install-test-")
try:
    library = sorted(os.listdir(os.path.join(build, "tools", "velisa-lib", "default")))
    expected = sorted(["zelvic/zelvic.so", "zelvic/mvxml.mod", "zelvic/mvgui.mod", "tambrel/tambrel.so",
                       "tambrel/mvgui.mod", "tambrel/mvhttp.mod", "tambrel/Tambrel.fxb", "velisa/velisa.so",
                       "velisa/mvgui.mod"] + ["velisa/" + f for f in library])
    plugins = os.path.join(tmp, "lxvst")
    install(plugins, "--strip")
    if files(plugins) != expected:
        fail("installed %s, not %s" % (files(plugins), expected))
    unstripped = os.path.join(tmp, "unstripped")
    install(unstripped)
    tools = os.path.join(tmp, "usr")
    install(tools, "--strip", "--component", "tools")
    expected_tools = ["bin/vsthost", "bin/zvtool", "lib/mvsuite/mvgui.mod", "lib/mvsuite/mvxml.mod"]
    if files(tools) != expected_tools:
        fail("the tools' component installed %s, not %s" % (files(tools), expected_tools))

    for name in [f for f in expected if f.endswith((".so", ".mod"))] + ["../usr/" + f for f in expected_tools]:
        path = os.path.normpath(os.path.join(plugins, name))
        if not os.path.exists(path):
            continue
        found = sections(path)
        if ".symtab" in found or ".debug_info" in found:
            fail("%s is not stripped" % name)
        if build.encode() in open(path, "rb").read():
            fail("%s names the build tree %s" % (name, build))
    if ".symtab" not in sections(os.path.join(unstripped, "zelvic", "zelvic.so")):
        fail("without --strip, zelvic.so lost its symbols")

    # A document and a state that need the XML module.
    work = os.path.join(tmp, "work")
    os.makedirs(work)
    run(["sox", "-q", "-r", "44100", "-n", "-c", "1", "-b", "16", os.path.join(work, "saw.wav"),
         "synth", "0.3", "sawtooth", "131"])
    r = run(["/usr/bin/python3", os.path.join(source, "scripts", "demo-instrument.py"), work])
    if r.returncode != 0:
        fail("demo-instrument.py: " + r.stderr)
    zvtool = os.path.join(tools, "bin", "zvtool")
    vsthost = os.path.join(tools, "bin", "vsthost")
    prog = os.path.join(work, "demo-synth.zvprog")
    state = os.path.join(work, "state.bin")
    r = run([zvtool, "chunk", "--import", os.path.join(work, "demo-synth.zvperf"), "-o", state], debug=True)
    if r.returncode != 0 or loaded_modules(r.stderr) != [os.path.join(tools, "bin/../lib/mvsuite/mvxml.mod")]:
        fail("installed zvtool chunk: status %d, loaded %s" % (r.returncode, loaded_modules(r.stderr)))
    r = run([zvtool, "ui-map", "--size", "400x300"], debug=True)
    if r.returncode != 0 or os.path.join(tools, "bin/../lib/mvsuite/mvgui.mod") not in loaded_modules(r.stderr):
        fail("installed zvtool ui-map: status %d, loaded %s" % (r.returncode, loaded_modules(r.stderr)))
    r = run([vsthost, "render", os.path.join(plugins, "zelvic", "zelvic.so"), "--chunk", state, "--seconds",
             "0.1", "-o", os.path.join(work, "out.wav")], debug=True)
    if r.returncode != 0 or loaded_modules(r.stderr) != [os.path.join(plugins, "zelvic", "mvxml.mod")]:
        fail("installed zelvic.so: status %d, loaded %s" % (r.returncode, loaded_modules(r.stderr)))
    r = run([vsthost, "info", os.path.join(plugins, "velisa", "velisa.so")])
    if r.returncode != 0:
        fail("installed vsthost info velisa.so: " + r.stderr)

    # Copied without their modules, outside the build tree: each names the
    # file it looked for beside itself, and none loads the build tree's.
    lone = os.path.join(tmp, "lone")
    os.makedirs(lone)
    shutil.copy(zvtool, lone)
    shutil.copy(os.path.join(plugins, "zelvic", "zelvic.so"), lone)
    missing = "Could not load the XML module %s: " % os.path.join(lone, "mvxml.mod")
    r = run([os.path.join(lone, "zvtool"), "load", prog], debug=True)
    if r.returncode != 1 or missing not in r.stderr or loaded_modules(r.stderr):
        fail("zvtool without its modules: status %d, loaded %s, said %s" %
             (r.returncode, loaded_modules(r.stderr), r.stderr[-300:]))
    r = run([vsthost, "render", os.path.join(lone, "zelvic.so"), "--chunk", state, "--seconds", "0.1", "-o",
             os.path.join(work, "lone.wav")], debug=True)
    if missing not in r.stderr or loaded_modules(r.stderr):
        fail("zelvic.so without its modules: loaded %s, said %s" % (loaded_modules(r.stderr), r.stderr[-300:]))
finally:
    shutil.rmtree(tmp, ignore_errors=True)

for f in failures:
    print(f)
sys.exit(1 if failures else 0)
