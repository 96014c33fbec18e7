// The run's outputs against its inputs, before anything is created.
#include "cli/OutputGuard.h"

#include <charconv>
#include <filesystem>
#include <system_error>

#include "text/PageNames.h"

namespace cli {
namespace {

constexpr char kStandardInput[] = "-";

// Standard input as the file it reads: its identity through a handle of its
// own (closing it leaves the stream open). Not a regular file when it is a
// pipe or a terminal, or cannot be told.
HostPathInfo StandardInputInfo(HostPathService& paths, DosFileService& files) {
  HostPathInfo info;
  dos::Handle handle = -1;
  if (paths.OpenStandardInput(handle) != 0) return info;
  if (files.HandleIdentity(handle, info.identity) == 0) info.kind = HostPathInfo::kOther;
  files.CloseFile(handle);
  return info;
}

// The directory part of a path, "." for none.
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::optional<Overwrite> FindOverwrite(const std::vector<RunFile>& inputs,
                                       const std::vector<RunFile>& outputs) {
  for (const RunFile& out : outputs) {
    if (out.info.kind != HostPathInfo::kFile) continue;
    for (const RunFile& in : inputs) {
      // Standard input's kind is not asked for: of the same identity as a
      // regular file, it is that file.
      if (in.info.kind != HostPathInfo::kMissing && in.info.identity == out.info.identity) {
        return Overwrite{out.name, in.name};
      }
    }
  }
  return std::nullopt;
}

bool IsPageFileName(const std::string& pattern, const std::string& name) {
  if (PageFileName(pattern, 1, 1) == name) return true;
  // The page number is one of the runs of digits in the name.
  for (std::size_t i = 0; i < name.size();) {
    if (name[i] < '0' || name[i] > '9') {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < name.size() && name[end] >= '0' && name[end] <= '9') ++end;
    int page = 0;
    const auto [at, error] = std::from_chars(name.data() + i, name.data() + end, page);
    (void)at;
    if (error == std::errc() && page > 0 && PageFileName(pattern, page, 2) == name) return true;
    i = end;
  }
  return false;
}

std::vector<RunFile> RunInputs(const CommandOptions& options, HostPathService& paths,
                               DosFileService& files) {
  std::vector<RunFile> inputs;
  for (const std::string& file : options.files) {
    if (file == kStandardInput) {
      inputs.push_back({"standard input", StandardInputInfo(paths, files)});
    } else {
      inputs.push_back({file, paths.DescribeHostPath(file)});
    }
  }
  return inputs;
}

std::vector<RunFile> RunOutputs(const CommandOptions& options, HostPathService& paths) {
  std::vector<RunFile> outputs;
  switch (options.destination) {
    case Destination::kFile:
    case Destination::kDevice:
    case Destination::kPdf:
      outputs.push_back({options.target, paths.DescribeHostPath(options.target)});
      break;
    case Destination::kPng: {
      // Only a file there now can be an input: those of the folder that a
      // page would be named.
      // The first page's names, whatever the folder holds (a pattern whose
      // folder is numbered too).
      for (int pages : {1, 2}) {
        if (const auto name = PageFileName(options.target, 1, pages)) {
          outputs.push_back({*name, paths.DescribeHostPath(*name)});
        }
      }
      std::error_code error;
      const std::string folder = DirectoryOf(options.target);
      for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
           it.increment(error)) {
        std::string name = it->path().filename().string();
        if (folder != "." || options.target.rfind("./", 0) == 0) {
          name = (folder == "/" ? "/" : folder + "/") + name;
        }
        if (IsPageFileName(options.target, name)) {
          outputs.push_back({name, paths.DescribeHostPath(name)});
        }
      }
      break;
    }
    case Destination::kDefaultQueue:
    case Destination::kNamedQueue:
    case Destination::kStandardOutput:  // appended to by the shell: the run passes over it
    case Destination::kCount:
      break;
  }
  return outputs;
}

std::optional<std::string> ForeignDrawingTarget(const CommandOptions& options,
                                                const std::vector<RunFile>& outputs,
                                                HostPathService& paths, DosFileService& files) {
  std::string_view signature;
  if (options.destination == Destination::kPdf) signature = "%PDF-";
  if (options.destination == Destination::kPng) signature = "\x89PNG\r\n\x1a\n";
  if (signature.empty()) return std::nullopt;
  for (const RunFile& output : outputs) {
    if (output.info.kind != HostPathInfo::kFile) continue;
    dos::Handle handle = -1;
    // One that cannot be read is left to the writing, which says why.
    if (paths.OpenHostFile(output.name, handle) != 0) continue;
    char head[8] = {};
    std::size_t got = 0;
    const bool read = files.ReadFile(handle, head, signature.size(), got) == 0;
    files.CloseFile(handle);
    if (read && got > 0 && std::string_view(head, got) != signature) return output.name;
  }
  return std::nullopt;
}

}  // namespace cli
