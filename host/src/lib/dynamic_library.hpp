#pragma once

#include <expected>
#include <string>

namespace host {

// The only code that talks to the OS loader: a Windows port adds a LoadLibrary-based
// definition of this class and nothing else changes.
class DynamicLibrary {
 public:
  // The error is the loader's own explanation (missing file, bad ELF header, ...).
  static std::expected<DynamicLibrary, std::string> open(const std::string& path);

  DynamicLibrary(DynamicLibrary&& other) noexcept;
  DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;
  ~DynamicLibrary();

  // Null when the library has no such symbol.
  [[nodiscard]] void* symbol(const char* name) const;

 private:
  explicit DynamicLibrary(void* handle) noexcept : handle_(handle) {}
  void close() noexcept;

  void* handle_ = nullptr;
};

}  // namespace host
