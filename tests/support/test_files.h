// Files a test writes and reads back whole, by name (a relative name is in
// the test case's own working directory).
#ifndef PLOVIX_TESTS_TEST_FILES_H
#define PLOVIX_TESTS_TEST_FILES_H

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The file's bytes; empty when there is no such file.
inline std::string FileText(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::uint8_t> FileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes `text` as the whole file and returns its name.
inline std::string WriteText(const std::string& name, const std::string& text) {
  std::ofstream(name, std::ios::binary) << text;
  return name;
}

#endif  // PLOVIX_TESTS_TEST_FILES_H
