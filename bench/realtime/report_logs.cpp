/*
 * Reads the real-time benchmark's logs and its recording into the structs of report_logs.h. Each
 * text reader passes its log to ForEachLine, which splits off the first word of each line and
 * hands over the rest; a reader acts only on the kinds it knows. ReadTimeline also turns the raw
 * tone edges into `asked` and then `sounding`. The sink timing is bare number pairs, and the
 * recording is raw bytes.
 */
#include "report_logs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

namespace realtime_report {

namespace {

// Every log but the sink's timing is a line a record, its kind first:
// `read` gets the kind, a stream of the words after it and the whole line.
void ForEachLine(std::istream& log,
                 const std::function<void(const std::string& kind, std::istream& rest,
                                          const std::string& line)>& read) {
  for (std::string line; std::getline(log, line);) {
    std::istringstream rest(line);
    std::string kind;
    rest >> kind;
    read(kind, rest, line);
  }
}

}  // namespace

Timeline ReadTimeline(std::istream& log) {
  Timeline timeline;
  std::vector<ToneAsked>& asked = timeline.asked;
  ForEachLine(log, [&](const std::string& kind, std::istream& in, const std::string& line) {
    if (kind == "picture") {
      PictureLine p{};
      in >> p.stamp >> std::hex >> p.identity;
      timeline.pictures.push_back(p);
    } else if (kind == "tone") {
      uint64_t at;
      int hz;
      in >> at >> hz;
      // A start or a stop ends the tone that sounds.
      if (!asked.empty() && asked.back().stop == 0) asked.back().stop = at;
      // A hz of 0 is a stop: it only closes the open tone. For example, "tone 100 440" then "tone
      // 300 0" gives {100, 300, 440}.
      if (hz != 0) asked.push_back({at, 0, hz});
    } else if (kind == "opened") {
      std::string name;
      in >> name >> timeline.refresh >> name >> timeline.picture_latency;
    } else if (kind == "audio") {
      timeline.audio_line = line;
      const auto field = [&](const char* name) {
        // Finds the name with a space on each side, then skips the name and both spaces. "audio x
        // relocks 3 shifts 0" gives relocks 3; a missing name gives -1.
        const size_t at = line.find(std::string(" ") + name + " ");
        return at == std::string::npos ? -1L : std::atol(line.c_str() + at + std::strlen(name) + 2);
      };
      timeline.relocks = field("relocks");
      timeline.shifts = field("shifts");
    } else if (kind == "tone_shift") {
      timeline.shift_lines.push_back(line);
    } else if (kind == "schedule") {
      timeline.schedule_lines.push_back(line);
    }
  });
  // The filter runs before the merge, so a dropped tone leaves its neighbours unjoined: their stop
  // and start no longer touch.
  std::erase_if(asked, [](const ToneAsked& t) { return t.hz <= 18 || t.hz >= 24000; });
  for (const ToneAsked& t : asked) {
    // Tones that touch become one sound that keeps the first tone's hz. {100,300,440} then
    // {300,500,450} becomes {100,500,440} with tones 2.
    if (!timeline.sounding.empty() && timeline.sounding.back().stop == t.start) {
      timeline.sounding.back().stop = t.stop;
      ++timeline.sounding.back().tones;
    } else {
      timeline.sounding.push_back(t);
    }
  }
  return timeline;
}

ProbeLog ReadProbeLog(std::istream& log) {
  ProbeLog probe;
  ForEachLine(log, [&](const std::string& kind, std::istream& in, const std::string&) {
    if (kind == "sample") {
      Sample s{};
      in >> s.at >> std::hex >> s.identity;
      probe.samples.push_back(s);
    } else if (kind == "key") {
      uint64_t at;
      std::string name;
      in >> at >> name;
      probe.keys.push_back({at, name});
    }
  });
  return probe;
}

CpuLog ReadCpuLog(std::istream& log) {
  CpuLog cpu;
  ForEachLine(log, [&](const std::string& kind, std::istream& in, const std::string&) {
    if (kind == "cpu") {
      uint64_t at, used;
      in >> at >> used;
      cpu.cpu.push_back({at, used});
    } else if (kind == "peak_kib") {
      in >> cpu.peak_kib;
    } else if (kind == "thread") {
      uint64_t at, ticks;
      std::string name;
      in >> at >> name >> ticks;
      cpu.threads[name].push_back({at, ticks});
    }
  });
  return cpu;
}

std::vector<Reading> ReadSinkTiming(std::istream& log) {
  std::vector<Reading> timing;
  uint64_t at, frames;
  while (log >> at >> frames) timing.push_back({at, frames});
  return timing;
}

std::vector<int16_t> ReadRecording(const char* path) {
  std::ifstream in(path, std::ios::binary);
  // A file that fails to open reads no bytes and gives an empty vector.
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> x(bytes.size() / 2);
  std::memcpy(x.data(), bytes.data(), x.size() * 2);
  return x;
}

}  // namespace realtime_report
