// The call-chain listing that follows a severe failure report.
#pragma once

#include <string>

namespace vardo {

// The title line of the listing, without its line end.
std::string callChainTitleLine();

// One call line: image, code address, routine, line and source in their
// columns. An empty name or a line of 0 reads "Unknown".
std::string callChainLine(const std::string& image, unsigned long address,
                          const std::string& routine, long line,
                          const std::string& source);

// The listing of the calls active in the caller, innermost first, at most 20
// call lines, each line ended with CR LF. Empty where the platform
// gives no way to walk the chain.
std::string callChainListing();

}  // namespace vardo
