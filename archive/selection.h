// Which entries a command takes by name: the files whose name contains any
// filter, less the entries whose name contains any exclusion.
#ifndef VESK_ARCHIVE_SELECTION_H_
#define VESK_ARCHIVE_SELECTION_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

class Selection {
 public:
  // Texts in the form of the names they are matched against. A filter that
  // begins with "*" chooses every file, as the members' one filter does.
  Selection(std::vector<std::string> filters, std::vector<std::string> exclusions);

  // Where an entry, folder or file, is left out whatever the filters say;
  // what lies in a folder left out contains its name, and is left out too.
  bool excludes(std::string_view name) const;
  // Whether a file is taken; counts it for each filter it contains.
  bool chooses(std::string_view name);
  // The filters, by their place, that have chosen no file yet.
  std::vector<size_t> unused() const;

 private:
  std::vector<std::string> filters_;
  std::vector<std::string> exclusions_;
  std::vector<size_t> chosen_;  // files each filter chose
};

}  // namespace vesk

#endif  // VESK_ARCHIVE_SELECTION_H_
