#pragma once
// Text forms of the sound panel's numeric fields: each pair shows a
// normalised control value in the units of the sound parameter behind it
// and reads a typed text back into a normalised value.
#include <string>

#include "mvui/controls/TextEdit.h"

namespace ZV::Ui {

// Formatters: all return true.
bool formatEnvTime(double v, std::u16string& text);  // 0ms, 1.20ms, 449.4ms, 4.99s
bool formatBipolar(double v, std::u16string& text);  // -0.25
bool formatCutoff(double v, std::u16string& text);   // 20.00 Hz .. 20000 Hz
bool formatRate(double v, std::u16string& text);     // 0.00 Hz .. 200.0 Hz
bool formatTempo(double v, std::u16string& text);    // "16/1" .. "1/128T"

// Parsers: false when the text cannot be read (the field keeps its value);
// a result is limited to the field's range.
bool parseEnvTime(const std::u16string& text, double& v);
bool parseBipolar(const std::u16string& text, double& v);
bool parseCutoff(const std::u16string& text, double& v);
bool parseRate(const std::u16string& text, double& v);
bool parseTempo(const std::u16string& text, double& v);

// Installers: each replaces the edit's pair.
void setTimeFormat(MvUi::TextEdit& edit);
void setBipolarFormat(MvUi::TextEdit& edit);
void setCutoffFormat(MvUi::TextEdit& edit);
void setRateFormat(MvUi::TextEdit& edit);
void setTempoFormat(MvUi::TextEdit& edit);
void setPlainDecimalFormat(MvUi::TextEdit& edit);
void setIntegerFormat(MvUi::TextEdit& edit);

}  // namespace ZV::Ui
