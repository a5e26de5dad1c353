#include "keep_layout.h"

#include "zark/errors.h"

namespace vemu::cli {

std::string keptStreamFailureText(int errnoValue, app::Language language) {
  if (language == app::Language::kJapanese) {
    return "レイアウトを保つための入力の控えを作れませんでした: " + systemErrorText(errnoValue) +
           "。何も書き込んでいません。";
  }
  return "cannot keep a copy of the input to keep its layout: " + systemErrorText(errnoValue) +
         "; nothing written";
}

std::string keptLayoutFailureText(const KeptLayoutResult& result, app::Language language,
                                  bool toStream) {
  const bool japanese = language == app::Language::kJapanese;
  std::string text;
  switch (result.problem) {
    case KeptLayoutProblem::kInputUnreadable:
      text = japanese ? "レイアウトを保つためにファイルを読み直せませんでした: "
                      : "cannot read the file again to keep its layout: ";
      text += systemErrorText(result.errnoValue);
      break;
    case KeptLayoutProblem::kInputChanged:
      text = japanese ? "変換の間にファイルが変わったため、レイアウトを保てません"
                      : "the file changed while it was converted, so its layout cannot be kept";
      break;
    case KeptLayoutProblem::kNone:
      text = japanese ? "レイアウトを保てませんでした" : "cannot keep the layout";
      break;
  }
  if (toStream) {
    text += japanese ? "。標準出力に書いたものは不完全です。"
                     : "; what reached standard output is incomplete";
  } else {
    text += japanese ? "。何も書き込んでいません。" : "; nothing written";
  }
  return text;
}

}  // namespace vemu::cli
