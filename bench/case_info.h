// The description a generated case gives of itself (case.info: one
// name=value per line), for the micro-benchmarks that read a case.
#pragma once

#include <fstream>
#include <map>
#include <string>

namespace vardo::bench {

inline std::map<std::string, std::string> readCaseInfo(const std::string& path) {
  std::map<std::string, std::string> info;
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    const auto equals = line.find('=');
    if (equals != std::string::npos) info[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return info;
}

}  // namespace vardo::bench
