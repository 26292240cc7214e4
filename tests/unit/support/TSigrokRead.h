// A waveform file as a reader we did not write sees it: Debian's sigrok-cli
// reads the text as VCD and gives one CSV row per microsecond, from time 0,
// of every 1-bit wire. Its own reader stops at what it cannot take (a
// comment among the changes), so a dump it reads short shows here as rows
// missing at the end.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace lpttest {

struct TSigrokRead {
    bool Ran = false;                  // sigrok-cli was found and ran
    std::vector<std::string> Channels; // the wires' names, in its order
    std::vector<std::string> Rows;     // "0,1,1,...", one per microsecond
    std::string Warnings;              // what it said on standard error

    // The level of a channel at a time, '?' past the rows.
    char At(const std::string& channel, std::size_t time) const {
        std::size_t column = 0;
        while (column < Channels.size() && Channels[column] != channel)
            ++column;
        if (column == Channels.size() || time >= Rows.size() || Rows[time].size() < 2 * column + 1)
            return '?';
        return Rows[time][2 * column];
    }
};

inline bool SigrokAvailable() {
    return std::system("sigrok-cli --version >/dev/null 2>&1") == 0;
}

inline TSigrokRead SigrokRead(const std::string& vcd) {
    TSigrokRead read;
    char dir[] = "/tmp/lpttest-sigrok-XXXXXX";
    if (mkdtemp(dir) == nullptr)
        return read;
    const std::string file = std::string(dir) + "/dump.vcd";
    const std::string errors = std::string(dir) + "/errors";
    std::ofstream(file, std::ios::binary) << vcd;
    const std::string command = "sigrok-cli -I vcd -i " + file + " -O csv 2>" + errors;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::string text;
        char buffer[65536];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            text.append(buffer, n);
        read.Ran = pclose(pipe) == 0;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("; Channels", 0) == 0) {
                std::istringstream names(line.substr(line.find(':') + 1));
                for (std::string name; std::getline(names, name, ',');)
                    read.Channels.push_back(name.substr(name.find_first_not_of(' ')));
            } else if (!line.empty() && (line[0] == '0' || line[0] == '1')) {
                read.Rows.push_back(line);
            }
        }
    }
    std::ifstream in(errors);
    std::ostringstream said;
    said << in.rdbuf();
    read.Warnings = said.str();
    std::remove(file.c_str());
    std::remove(errors.c_str());
    rmdir(dir);
    return read;
}

} // namespace lpttest
