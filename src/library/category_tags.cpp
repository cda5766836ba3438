#include "library/category_tags.h"

#include <algorithm>

#include "library/catalogue.h"

namespace k1 {
namespace {

const std::vector<category>& table() {
  static const std::vector<category> all = {
      {"piano", {"piano", "pno", "pf", "epiano", "ep", "rhodes", "clav", "clavi", "harpsi", "hpsi", "keys"}},
      {"organ", {"organ", "org", "orgn", "pipe", "church", "drawbar"}},
      {"strings", {"str", "strs", "string", "strings", "violin", "viola", "cello", "ens", "ensemble"}},
      {"brass", {"brass", "brs", "trumpet", "trp", "tpt", "horn", "horns", "trombone", "tuba"}},
      {"wind",
       {"flute", "fl", "oboe", "sax", "clarinet", "clar", "bassoon", "panflute", "piccolo", "recorder", "whistle"}},
      {"bass", {"bass", "bs", "fretless", "slap"}},
      {"lead", {"lead", "ld", "solo"}},
      {"pad", {"pad", "pads", "sweep", "warm", "atmos", "atmosphere"}},
      {"voice", {"voice", "voices", "vox", "choir", "aah", "ooh", "vocal"}},
      {"bell", {"bell", "bells", "chime", "chimes", "glock", "celesta", "vibe", "vibes"}},
      {"pluck", {"pluck", "harp", "guitar", "gtr", "koto", "sitar", "banjo", "mandolin", "pizz", "pizzicato"}},
      {"synth", {"synth", "syn", "saw", "square", "poly", "analog"}},
      {"drum", {"drum", "drums", "kick", "snare", "tom", "toms", "hihat", "perc", "percussion", "cymbal", "kit"}},
      {"fx", {"fx", "sfx", "noise", "effect", "zap", "laser", "rain", "storm", "space"}},
  };
  return all;
}

bool is_word_character(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

std::vector<std::string> words_of(std::string_view name) {
  std::vector<std::string> words;
  std::string word;
  const auto end_word = [&] {
    if (word.empty()) return;
    words.push_back(folded_text(word));
    const size_t letters = word.find_last_not_of("0123456789");
    if (letters != std::string::npos && letters + 1 < word.size())
      words.push_back(folded_text(word.substr(0, letters + 1)));
    word.clear();
  };
  for (const char c : name) {
    if (is_word_character(c)) {
      word += c;
    } else {
      end_word();
    }
  }
  end_word();
  return words;
}

}  // namespace

std::span<const category> categories() { return table(); }

std::vector<std::string> category_tags_of(std::string_view name) {
  const std::vector<std::string> words = words_of(name);
  std::vector<std::string> tags;
  for (const category& c : table()) {
    const bool given = std::any_of(c.words.begin(), c.words.end(), [&](const char* w) {
      return std::find(words.begin(), words.end(), std::string_view(w)) != words.end();
    });
    if (given) tags.emplace_back(c.tag);
  }
  return tags;
}

}  // namespace k1
