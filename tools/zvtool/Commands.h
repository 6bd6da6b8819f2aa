#pragma once
// The subcommands of zvtool; each returns the process's exit status.
#include <exception>
#include <string>
#include <vector>

namespace ZvTool {

// The error and the errors nested inside it, outermost first, joined by ": ".
std::string errorText(const std::exception& e);
// Prints "zvtool: WHAT" and the hint to --help; returns status 2.
int usageError(const std::string& what);
// Throws "Folder does not exist: FOLDER" when the folder of an output
// path is missing ("-", standard output, has none).
void checkOutputFolder(const std::string& path);
// A path of the command line as the loaders take it: absolute.
std::u16string inputPath(const std::string& path);
// The same for a file that must be there to be read: "Cannot open file:
// PATH: No such file" ("Is a directory", "Permission denied") when it is not.
std::u16string inputFile(const std::string& path);

int waveInfo(const std::vector<std::string>& args);
int waveConvert(const std::vector<std::string>& args);
// A document of any of the four kinds: a JSON summary, or loaded and saved again.
int load(const std::vector<std::string>& args);
int save(const std::vector<std::string>& args);
int render(const std::vector<std::string>& args);
// The plug-in's state chunk for an imported instrument.
int chunk(const std::vector<std::string>& args);
// The editor's visible views on the headless back end: id, tag and rectangle.
int uiMap(const std::vector<std::string>& args);

}  // namespace ZvTool
