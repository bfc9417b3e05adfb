#pragma once
// The interface language: English or German, one process-wide choice.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace cv::i18n {

class Language {
public:
    // The values index the message bundles: English is built first.
    enum Id : std::uint8_t { En = 0, De = 1 };

    constexpr Language(Id id) : id_(id) {}

    constexpr Id id() const { return id_; }
    constexpr std::size_t index() const { return id_; }
    // "en" or "de"; code that picks a text from a language map uses this.
    constexpr std::string_view code() const { return id_ == De ? "de" : "en"; }

    // English for tags beginning with "en", German for "de", in any letter
    // case and with any region after them ("de-AT", "EN_us"); none for any
    // other language or a tag shorter than two letters.
    static std::optional<Language> from_code(std::string_view tag);

    bool operator==(const Language &) const = default;

private:
    Id id_;
};

// The current language. When nobody has set one, the system's preferred
// language is asked for and kept.
Language language();

// Every later lookup uses `lang`, on every thread.
void set_language(Language lang);

// The system's preferred interface language, English when it names none or
// one this program does not speak. Nothing is stored.
Language system_language();

} // namespace cv::i18n
