#pragma once
// The document writers: no tree is built; each writer streams its document
// line by line into a stream of 16-bit units, a file or a string alike.
//
// Layout shared by the four kinds: an XML declaration, the root start tag
// with its namespace and version attributes one per line, indentation by tabs,
// free texts with the five XML escapes, and a line end of U+000A only.
#include <cstdint>
#include <string>
#include <string_view>

#include "mvlib/TextFileStream.h"

namespace MvPlug {
class VParamBase;
class Wave;
}  // namespace MvPlug

namespace ZV {

struct AmpEnvelopeParams;
struct EnvelopeParams;
struct LfoParams;
struct SequencerParams;
struct FilterParams;
struct SendParams;
struct ModulationSlot;
struct KeyRange;
class Icon;
class SaveContext;
class Bank;
class Program;
class Performance;
class WaveMatrix;
struct MatrixAxis;

namespace BankWriter {

using Stream = MvLib::IO::ucostream;

// The documents' fixed version stamp.
constexpr int Compat = 2400;

// The namespace of a document of a kind: the first base, "2.0/" and the kind.
std::u16string namespaceOf(std::u16string_view kind);
// The version the writers stamp: (major * 100 + minor) * 100 + patch.
int createdBy();

// The declaration and the open root start tag (namespace, schema location,
// version lines); the caller adds its own attribute lines and closes the tag.
void writeHeader(Stream& s, std::u16string_view kind);
// "&", "<", ">", '"' and "'" as entities; every other unit as it stands.
void writeEscaped(Stream& s, std::u16string_view text);

// ---- value texts (none escapes, none fails) ----
std::u16string timeText(float normalized);               // "0ms", "1.20ms", "449.4ms", "1.00s"
std::u16string numberText(float v);                      // "%.2f"
std::u16string wholeText(long long v);                   // decimal
std::u16string tempoText(float bpm);                     // "%0.1f"
std::u16string rootKeyText(std::uint8_t note);           // note text; empty for 128 and above
std::u16string noteText(int note);                       // note text of the note limited to 0..127
std::u16string polyText(std::uint32_t limit);            // "-" for 0
std::u16string automationText(std::int32_t slot);        // "Param %02d"
std::u16string boolWord(bool v);                         // "true" / "false"
std::u16string rateText(float rate, std::uint8_t mode);  // tempo division or Hz by the mode
std::u16string filterFreqText(float x);                  // Hz of sign(x) * x^2 * 20000

// Closes the root start tag with a line of a tab and ">" when it ends, also
// when the writer is left by an exception, so that a partly written document
// never ends inside the start tag.
class RootAttributes {
  public:
    explicit RootAttributes(Stream& s) : s_(s) {}
    ~RootAttributes();
    RootAttributes(const RootAttributes&) = delete;
    RootAttributes& operator=(const RootAttributes&) = delete;

    void writeName(std::u16string_view name);
    // Nothing for "Default" (0).
    void writeInterpolation(std::int8_t interpolation);
    // Nothing without an icon; a built-in icon by its name; with save set,
    // the reference of the file the save job writes; else the icon's path.
    void writeIcon(SaveContext* job, Icon* icon, bool save);
    // Nothing for -1.
    void writeMidiProgram(std::int32_t number);

  private:
    Stream& s_;
};

// ---- sound elements: one element from "<" to "/>" on the current line ----
Stream& writeRange(Stream& s, const KeyRange& range);  // the four attributes only
Stream& writeAeg(Stream& s, const AmpEnvelopeParams& aeg);
Stream& writeEnv(Stream& s, int number, const EnvelopeParams& env);
Stream& writeLfo(Stream& s, int number, const LfoParams& lfo);
Stream& writeSeq(Stream& s, int number, const SequencerParams& seq);
Stream& writeFilter(Stream& s, const FilterParams& filter);
Stream& writeModulationEntry(Stream& s, const ModulationSlot& slot);
Stream& writeParam(Stream& s, const MvPlug::VParamBase& param);
Stream& writeSend(Stream& s, const SendParams& send);

// ---- documents ----
// With save set, every referenced item is first written to its own file
// through the job and the references are paths; without it (the plug-in
// state) they are positions in the bank's lists, -1 for an item not listed.
void writeBank(SaveContext& job, Stream& s, Bank& bank, bool save);
void writeProgram(SaveContext& job, Stream& s, Program& program, bool save);
void writePerformance(SaveContext& job, Stream& s, Performance& performance, bool save);
void writeWaveMatrix(SaveContext& job, Stream& s, WaveMatrix& matrix, bool save);
void writeAxis(Stream& s, std::u16string_view element, const MatrixAxis& axis);

// ---- savers: each returns how the referring document names the item ----
// The root of a bank save; gives the bank its new path.
void openDocument(SaveContext& job, Bank& bank);
// The same for a program, performance or wave matrix saved on its own.
void openDocument(SaveContext& job, Program& program);
void openDocument(SaveContext& job, Performance& performance);
void openDocument(SaveContext& job, WaveMatrix& matrix);
std::u16string saveProgramDocument(SaveContext& job, Program& program);
std::u16string savePerformanceDocument(SaveContext& job, Performance& performance);
std::u16string saveWaveMatrixDocument(SaveContext& job, WaveMatrix& matrix);
std::u16string saveWave(SaveContext& job, MvPlug::Wave& wave);
std::u16string saveIcon(SaveContext& job, Icon& icon);

}  // namespace BankWriter
}  // namespace ZV
