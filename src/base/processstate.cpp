#include "base/processstate.h"

namespace zalto {

namespace {

struct Entry {
  const char* name;
  void (*reset)();
};

// Built on first use: entries are made while static objects are constructed.
std::vector<Entry>& entries() {
  static std::vector<Entry> list;
  return list;
}

}  // namespace

ProcessStateEntry::ProcessStateEntry(const char* name, void (*reset)()) {
  entries().push_back({name, reset});
}

void resetProcessState() {
  for (const Entry& e : entries()) e.reset();
}

std::vector<const char*> processStateNames() {
  std::vector<const char*> names;
  for (const Entry& e : entries()) names.push_back(e.name);
  return names;
}

}  // namespace zalto
