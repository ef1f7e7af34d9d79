// The result of decoding a stored value: cheap to include where a type only declares its decoder.
#pragma once

#include <expected>
#include <string>

namespace vidav {

/// Why a stored value could not be read back. Decoding never throws; the caller decides what a failure means.
struct JSONDecodeError {
    std::string message;

    bool operator==(const JSONDecodeError&) const = default;
};

template <typename Value> using JSONDecoded = std::expected<Value, JSONDecodeError>;

/// Reads a stored value's fields and names the first bad one (Support/JSONCoding.h).
class JSONReader;

} // namespace vidav
