// No output of a run is written over one of its inputs: -o, --device, --pdf
// and --png are each checked against every file to print (standard input
// included) by identity, through any name or link, before any output is
// made, since creating it would empty the very file still to be read.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/CommandOptions.h"
#include "platform/Platform.h"

namespace cli {

// A file of the run as the host identifies it, with its name as the
// messages give it (unquoted).
struct RunFile {
  std::string name;
  HostPathInfo info;
};

// An output and the input it would be written over.
struct Overwrite {
  std::string output;
  std::string input;
};

// The first input that an output is: both regular files of one identity
// (two devices or pipes of one identity are no loss: nothing is emptied).
std::optional<Overwrite> FindOverwrite(const std::vector<RunFile>& inputs,
                                       const std::vector<RunFile>& outputs);

// Whether a PNG page of the name pattern (as --png writes them, any page
// number) is the file name.
bool IsPageFileName(const std::string& pattern, const std::string& name);

// The run's inputs and outputs as the host finds them now: the files to
// print ("-" is standard input, shown as "standard input"), the file or
// device of the destination, each existing file a PNG page would take.
std::vector<RunFile> RunInputs(const CommandOptions& options, HostPathService& paths,
                               DosFileService& files);
std::vector<RunFile> RunOutputs(const CommandOptions& options, HostPathService& paths);

// The first output of --pdf or --png that is a file of something else: a
// regular file with bytes that do not begin as a PDF (or a PNG) does. A
// forgotten target name (`--pdf *.txt`) makes the first text file the
// target, which no identity check can see: it is not one of the inputs.
std::optional<std::string> ForeignDrawingTarget(const CommandOptions& options,
                                                const std::vector<RunFile>& outputs,
                                                HostPathService& paths, DosFileService& files);

}  // namespace cli
