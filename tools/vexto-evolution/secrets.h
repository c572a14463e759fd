// Keys never reach the output: the ones handed to the component are blotted
// out of every printed text, and those inside answers are hidden unless asked.
#pragma once

#include <string>
#include <vector>

namespace cli {

inline constexpr const char* kHiddenKey = "***";

// Replaces every occurrence of the keys in a text about to be printed.
class Redactor {
public:
    explicit Redactor(const std::vector<std::string>& secrets = {}) { add(secrets); }
    void add(const std::vector<std::string>& secrets);
    std::string operator()(std::string text) const;

private:
    std::vector<std::string> secrets_;
};

}  // namespace cli
