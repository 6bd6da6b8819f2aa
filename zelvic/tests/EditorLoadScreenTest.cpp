// Loads through the editor on a virtual screen: waves dragged from a GTK
// program in another process, a bank dropped over loaded content with its
// question answered by the host tool's script, and the state saved after
// each run read back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/support/Fixtures.h"

namespace fs = std::filesystem;

namespace {

// A GTK 3 window at (x, y) whose drag offers the files as text/uri-list.
const char* const kGtkSource = R"(import sys
import gi
gi.require_version('Gtk', '3.0')
from gi.repository import Gtk, Gdk, GLib
uris = [GLib.filename_to_uri(p, None) for p in sys.argv[3:]]
win = Gtk.Window(title='wave source')
win.set_default_size(100, 100)
win.move(int(sys.argv[1]), int(sys.argv[2]))
area = Gtk.EventBox()
area.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
area.drag_source_add_uri_targets()
area.connect('drag-data-get', lambda w, c, data, i, t: data.set_uris(uris))
def ended(w, c):
    print('drag-end', flush=True)
    GLib.timeout_add(100, Gtk.main_quit)
area.connect('drag-end', ended)
area.connect('drag-failed', lambda w, c, r: print('drag-failed', int(r), flush=True) and False)
win.add(area)
win.connect('map-event', lambda *a: print('ready', flush=True))
win.show_all()
GLib.timeout_add(30000, Gtk.main_quit)
Gtk.main()
)";

// waitfor FILE TEXT: until the file holds TEXT (at most 10 s on a loaded machine).
const char* const kWaitFor =
    "waitfor() { i=0; until grep -q \"$2\" \"$1\" 2>/dev/null; do i=$((i+1)); [ $i -lt 1000 ] || "
    "{ echo \"no '$2' in $1\"; exit 3; }; sleep 0.01; done; }\n";

// The editor in the host tool's window at (0, 0); the source beside it. The
// press and moves are paced so that GTK sees a drag begin.
const char* const kGtkDrop = R"(set -e
/usr/bin/python3 source.py 900 100 "$PWD/one.wav" "$PWD/two.wav" > source.log 2>&1 &
src=$!
waitfor source.log ready
"$1" edit "$2" --save-chunk out.bin 2> log.txt &
pid=$!
waitfor log.txt 'editor open'
xdotool mousemove 950 150 mousedown 1
for x in 940 920 880 800 700 600 550 520 500; do xdotool mousemove $x 250; sleep 0.05; done
xdotool mouseup 1
waitfor source.log drag-end
wait $src || true
kill -TERM $pid
wait $pid
)";

struct Outcome {
    int status;
    std::string out;
};

Outcome underX(const fs::path& dir, const std::string& script, const std::string& args) {
    std::ofstream(dir / "run.sh") << kWaitFor << script;
    const MvTest::RunResult r =
        MvTest::run({"sh", "-c",
                     "cd '" + dir.string() + "' && XDG_DATA_HOME='" + (dir / "data").string() +
                         "' xvfb-run -a -n " + std::to_string(5600 + getpid() % 250) +
                         " -s '-screen 0 1280x1024x24' sh run.sh " + args + " 2>&1"});
    return {r.status, r.out + r.err + MvTest::slurp(dir / "log.txt") + MvTest::slurp(dir / "source.log")};
}

// The waves of a saved state: their count, then each one's path. Python's
// own chunk reader walks the top level too and must count the same.
std::string wavesOf(const fs::path& chunk) {
    const MvTest::RunResult r = MvTest::python(
        "import sys, warnings\n"
        "warnings.simplefilter('ignore', DeprecationWarning)\n"
        "import chunk\n"
        "sys.path.insert(0, sys.argv[1])\n"
        "import zvstate\n"
        "s = zvstate.read_file(sys.argv[2])\n"
        "w = s['waves']\n"
        "ids = []\n"
        "with open(sys.argv[2], 'rb') as f:\n"
        "    while True:\n"
        "        try:\n"
        "            c = chunk.Chunk(f, bigendian=False)\n"
        "        except EOFError:\n"
        "            break\n"
        "        ids.append(c.getname())\n"
        "        c.skip()\n"
        "assert sum(i in (b'wref', b'wave') for i in ids) == len(w), ids\n"
        "print(len(w))\n"
        "for x in w:\n"
        "    print(x.get('path', x.get('file', '?')))\n",
        {ZV_STATE_READER, chunk.string()});
    return r.status == 0 ? r.out : "error: " + r.err;
}

// The smallest window, so that the editor and the source fit on the screen.
void writeSmallSettings(const fs::path& data) {
    fs::create_directories(data / "Zelvic");
    const std::u16string text = u"\uFEFF[Settings]\r\nUiSize=0\r\n";
    std::ofstream(data / "Zelvic" / "settings.ini", std::ios::binary)
        .write(reinterpret_cast<const char*>(text.data()), std::streamsize(text.size() * 2));
}

void tone(const fs::path& file, const char* frequency) {
    MvTest::sox({"-n", "-r", "44100", "-b", "16", file.string(), "synth", "0.1", "sine", frequency});
}

TEST(ZelvicEditorLoads, TwoWavesDraggedFromAGtkProgramLoadTogether) {
    const MvTest::RunResult gi = MvTest::python("import gi\ngi.require_version('Gtk', '3.0')\n");
    ASSERT_EQ(gi.status, 0) << "python3-gi with GTK 3 is needed: " << gi.err;
    MvTest::TempDir dir;
    tone(dir / "one.wav", "440");
    tone(dir / "two.wav", "660");
    std::ofstream(dir / "source.py") << kGtkSource;
    writeSmallSettings(dir / "data");
    const Outcome r = underX(dir.path(), kGtkDrop, std::string(VSTHOST_EXE) + " " + ZELVIC_SO);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(wavesOf(dir / "out.bin"),
              "2\n" + (dir / "one.wav").string() + "\n" + (dir / "two.wav").string() + "\n")
        << r.out;
}

// A bank dropped over a loaded wave asks "Replace content?"; the host
// tool's script gives the answer. "Y" leaves the bank's waves alone in the
// saved state, "N" the wave loaded before.
TEST(ZelvicEditorLoads, ABankDroppedOverContentReplacesItWhenTheScriptSaysYes) {
    MvTest::TempDir dir;
    tone(dir / "first.wav", "330");
    tone(dir / "low.wav", "220");
    tone(dir / "high.wav", "880");
    const std::string ns = "http://schemas.zelvic.example/2.0/bank";
    MvTest::writeFile(dir / "Set.zvbank",
                      "<?xml version=\"1.0\"?>\n<zv:bank xmlns:zv=\"" + ns +
                          "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:schemaLocation=\"" +
                          ns +
                          " bank.xsd\" zv:created-by=\"1\" zv:compat=\"1\"><zv:wave zv:path=\"low.wav\"/>"
                          "<zv:wave zv:path=\"high.wav\"/></zv:bank>\n");
    writeSmallSettings(dir / "data");
    const std::string run =
        std::string("\"$1\" edit \"$2\" --script steps.txt --save-chunk out.bin 2> log.txt\n");
    const std::string args = std::string(VSTHOST_EXE) + " " + ZELVIC_SO;
    for (const char* key : {"y", "n"}) {
        SCOPED_TRACE(key);
        std::ofstream(dir / "steps.txt")
            << "drop 500 250 first.wav\nanswer " << key << " Replace content?\ndrop 500 250 Set.zvbank\n";
        const Outcome r = underX(dir.path(), run, args);
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find(std::string("answered \"Replace content?\" with ") + key), std::string::npos)
            << r.out;
        const std::string expected =
            *key == 'y' ? "2\n" + (dir / "low.wav").string() + "\n" + (dir / "high.wav").string() + "\n"
                        : "1\n" + (dir / "first.wav").string() + "\n";
        EXPECT_EQ(wavesOf(dir / "out.bin"), expected) << r.out;
    }
    // A question the script waits for that never comes fails the run.
    std::ofstream(dir / "steps.txt") << "answer y Replace content?\ndrop 500 250 first.wav\n";
    const Outcome none = underX(dir.path(), run, args);
    EXPECT_NE(none.status, 0);
    EXPECT_NE(none.out.find("no window \"Replace content?\" was shown"), std::string::npos) << none.out;
}

}  // namespace
