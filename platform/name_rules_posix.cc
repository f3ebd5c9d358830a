#include "name_rules.h"

namespace vesk {

// Any byte but the separator may stand in a POSIX name; a drive letter
// means nothing here, so "a:b.txt" is a plain name.
bool mayExtractAs(std::string_view storedName) { return staysBeneath(storedName); }

}  // namespace vesk
