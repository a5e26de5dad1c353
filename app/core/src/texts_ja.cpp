// The Japanese texts, as designed.

#include "texts_tables.h"

namespace vemu::app::detail {

// Each answer is a view of a string literal, which lives as long as the program, so a caller may
// keep it without copying. The places %1, %2 and so on have to be filled by number and not by
// order of appearance: kCliExportSummary opens with %2. A number must keep its meaning when a
// sentence is reworded. Stops and commas at either end matter too, because many texts are
// fragments that are joined to others.
std::string_view japaneseText(TextId id) {
  using enum TextId;
  // clang-format off
  switch (id) {
    case kAtLine: return "%1行目: %2";
    case kNoObject: return "形状データにオブジェクトがありません。";
    // The library's own message is shown for these.
    case kUnknownFormatAtLine:
    case kMalformedAtLine:
    case kOutOfMemoryAtLine:
    case kNotANumber:
    case kOverflow:
    case kOutOfMemory:
    case kFileNotFound:
    case kInvalidFileName:
    case kTooManyOpenFiles:
    case kAccessDenied:
    case kReadPastEnd:
    case kDiskFullOnRead:
    case kInputNotANumber:
    case kInOutErrorWithReason:
    // The empty view carries no wording, so printing it directly would show nothing for these ids.
    case kInOutErrorCode: return {};

    case kCouldNotOpen: return "「%1」を開けませんでした。\n%2";
    case kCouldNotWrite: return "「%1」に書き込めませんでした。ファイルは保存されておらず、変換も行われていません。";
    case kSaveFolderMissing: return "保存先のフォルダ「%1」がありません。";
    case kSaveFolderNotWritable: return "フォルダ「%1」に書き込む権限がありません。";
    case kSaveFolderReadOnlyDisk: return "フォルダ「%1」は読み取り専用のディスクにあります。";
    case kSaveTargetIsFolder: return "「%1」はフォルダです。";
    case kSaveTargetReadOnly: return "「%1」は読み取り専用です。";
    case kSaveTargetNotRegular: return "「%1」は通常のファイルではありません。";
    case kSaveDiskFull: return "ディスクがいっぱいです。";
    case kSaveTargetIsLink: return "「%1」はシンボリックリンクです。リンクはそのまま残っています。";
    case kSaveFolderIsLink: return "フォルダ「%1」はシンボリックリンクです。その先には何も書き込んでいません。";
    case kSaveSystemError: return "システムのエラー: %1";
    case kSaveCauseUnknown: return "原因は分かりません。";
    case kSaveTargetUnchanged: return "既存のファイルはそのまま残っています。";

    // Nothing follows %1, so the text put there has to bring its own ending. The kCliSave causes
    // below all close with a full stop and fit as they are.
    case kCliCannotWrite: return "書き込めませんでした。%1";
    case kCliSaveFolderMissing: return "保存先のフォルダ「%1」がありません。";
    case kCliSaveFolderNotWritable: return "フォルダ「%1」に書き込む権限がありません。";
    case kCliSaveFolderReadOnlyDisk: return "フォルダ「%1」は読み取り専用のディスクにあります。";
    case kCliSaveTargetIsFolder: return "出力先はフォルダです。";
    case kCliSaveTargetReadOnly: return "出力先のファイルは読み取り専用です。";
    case kCliSaveTargetNotRegular: return "出力先は通常のファイルではありません。";
    case kCliSaveDiskFull: return "ディスクがいっぱいです。";
    case kCliSaveTargetIsLink: return "出力先はシンボリックリンクです。リンクはそのままで、その先には何も書き込んでいません。";
    case kCliSaveFolderIsLink: return "「%1」はシンボリックリンクです。リンクはそのままで、その先には何も書き込んでいません。";
    // Unlike kSaveSystemError, this text closes with a full stop after %1, so the system's message
    // should come without one.
    case kCliSaveSystemError: return "システムのエラー: %1。";
    case kCliSaveCauseUnknown: return "原因は分かりません。";
    // No stop or space separates %1 from the sentence after it, so whatever fills it must be a
    // finished sentence.
    case kCliSaveTargetUnchanged: return "%1既存のファイルはそのまま残っています。";
    case kCliNoObject: return "形状データにオブジェクトがありません (変換するものがありません)";
    case kCliCannotWriteStandardOutput: return "標準出力に書き込めませんでした";
    case kCliCannotWriteStream: return "書き込めませんでした: %1。";
    case kCliOutputIsSocket: return "ソケットはファイルとして開けません。何も書き込んでいません。";
    case kCliCannotWriteReport: return "報告を書き込めませんでした";
    case kCliModuleOfAnotherBuild: return "画像のモジュールが別のビルドの vemu-cli のものです";
    case kCliTextureUnreadable: return "テクスチャの画像を読めませんでした: %1。何も書き込んでいません。";
    // The stop after %1 belongs to this text. Picture messages such as kPictureNoSuchFile end
    // without one, and a reason that brought its own would put two in a row.
    case kCliPictureNotWritable: return "%1。何も書き込んでいません。";
    case kCliExportPictureNotPngOrJpeg: return ".gltf は画像をファイルとして参照し、glTF が読める画像は PNG と JPEG だけですが、この画像はどちらでもありません（.glb に書き出せば変換されます。または先に変換してください）。何も書き込んでいません。";
    case kCliExportPictureNotConverted: return ".glb に入れるため画像を PNG に変換できませんでした: %1。何も書き込んでいません。";
    // A tail for a line already begun: its first character is the full stop that closes what
    // stands before it, and its own end stays open. %1 counts the numbers written as the largest
    // 32-bit float.
    case kCliExportClamped: return "。32 ビット浮動小数点数の範囲を超える数 %1 個をその最大値で書きました";
    case kExportNoShape: return "エクスポートする形状がありません。先に形状データを開いてください。";
    case kExportUnknownFormat: return "「%1」にエクスポートできませんでした。\n名前の末尾を .glb、.gltf、.obj のいずれかにしてください。何も書き込んでいません。";
    case kExportTextureUnreadable: return "エクスポートに使うテクスチャ「%1」を読めませんでした。\n何も書き込んでいません。";
    case kExportTextureNotPngOrJpeg: return "テクスチャ「%1」は PNG でも JPEG でもありません。.gltf が参照できる画像はこの二つだけです。\n.glb にエクスポートすれば変換されます。または先に変換してください。何も書き込んでいません。";
    case kExportTextureNotConverted: return ".glb に入れるためテクスチャ「%1」を PNG に変換できませんでした。\n何も書き込んでいません。";
    // The triangle count is %1 although it is read third. With 10, 4, 1 and 2 the line says that 4
    // polygons, 1 of them concave, gave 10 triangles, and that 2 primitives with fewer than 3
    // vertices were left out.
    case kCliExportSummary: return "。%2 個の多角形（うち凹 %3 個）から %1 個の三角形を書き出し、頂点が 3 個未満のプリミティブ %4 個を除きました";
    case kCliUnknownAttribute: return "「%1」";
    case kCliUnknownAttributeSeparator: return "";
    // The wording is the same for one name and for several, so both ids share it. There are no
    // brackets around %1 here; kCliUnknownAttribute is the text that puts them around a name.
    case kCliNoAttributeNamed:
    case kCliNoAttributesNamed: return "属性%1はありません。このファイルの属性: %2。何も書き込んでいません。";
    case kCliNoAttributeNamedNoneThere:
    case kCliNoAttributesNamedNoneThere: return "属性%1はありません。このファイルに属性はありません。何も書き込んでいません。";
    case kCliNoProgramFolder: return "プログラムのフォルダが分かりません: %1";
    case kCliModuleNotFound: return "画像のモジュール %1 が %2 にも %3 にも見つかりません";
    case kCliModuleCannotLoad: return "画像のモジュールを読み込めません: %1";
    case kPictureNoSuchFile: return "ファイルがありません";
    case kPictureNotAFile: return "ファイルではありません";
    case kPictureEmptyFile: return "ファイルが空です";
    case kPictureUnknownFormat: return "このプログラムが読める形式の画像ではありません";
    case kPictureTooLarge: return "画像が大きすぎます";
    // %1 and %2 are the picture's own size, %3 and %4 the limits. For instance 20000, 100, 16384
    // and 512 read as 20000 x 100 pixels, with at most 16384 a side and 512 MiB unpacked.
    case kPictureTooLargeSized: return "画像が大きすぎます (%1 x %2 ピクセル。1 辺 %3 ピクセル、展開して %4 MiB まで)";
    case kPictureCannotDecode: return "画像を読めません: %1";
    case kPictureDamaged: return "画像が壊れているか、途中で切れています: %1";
    case kPictureNoPixels: return "画像にピクセルがありません";
    // The dot is part of the text, so %1 is the bare file type: "bmp" shows as ".bmp", while
    // ".bmp" would show two dots.
    case kPictureCannotWriteType: return "「.%1」の画像は書き込めません。書き込める形式: %2";
    case kPictureTargetIsFolder: return "画像を書き込めません。出力先はフォルダです";
    case kPictureTargetNotRegular: return "画像を書き込めません。出力先は通常のファイルではありません。そのまま残っています";
    case kPictureCannotWrite: return "画像を書き込めません: %1";
    case kPictureNothingToWrite: return "書き込む画像がありません";
    case kBatchCannotReadFolder: return "フォルダを読めません: %1";
    case kBatchCannotRead: return "読めません: %1";
    case kBatchNotRegularFile: return "通常のファイルではありません";
    case kBatchLinkLeadsNowhere: return "リンクの先にファイルがありません";
    case kBatchCannotMakeFolder: return "フォルダを作れません: %1";
    case kBatchWorkerStopped: return "変換していたプロセスが止まりました (%1)";
    case kBatchExitStatus: return "終了ステータス %1";
    case kBatchProgress: return "%1/%2 ファイル、失敗 %3 件、経過 %4";
    // Starts with a comma because it continues kBatchProgress, and can be left off while no
    // estimate exists.
    case kBatchTimeLeft: return "、残り約 %1";
    // Here %2 is the number of failures. In kBatchSummarySkipped and kBatchSummaryCopied the
    // failures move to %3, so the arguments of one summary can't be reused for another.
    case kBatchSummary: return "変換 %1 件、失敗 %2 件";
    case kBatchSummaryInterrupted: return "変換 %1 件、失敗 %2 件、中断のため未着手 %3 件";
    case kKeptCopyNotMade: return "レイアウトを保つための入力の控えを作れませんでした: %1。何も書き込んでいません。";
    // This cause and the two after it have no final stop, which lets them fill %1 of the three
    // kKept texts that follow. kKeptCopyNotMade is already complete and would repeat that nothing
    // was written.
    case kKeptInputUnreadable: return "レイアウトを保つためにファイルを読み直せませんでした: %1";
    case kKeptInputChanged: return "変換の間にファイルが変わったため、レイアウトを保てません";
    case kKeptLayoutNotKept: return "レイアウトを保てませんでした";
    case kKeptNothingWritten: return "%1。何も書き込んでいません。";
    case kKeptStandardOutputIncomplete: return "%1。標準出力に書いたものは不完全です。";
    case kKeptOutputIncomplete: return "%1。「%2」に書いたものは不完全です。";
    // %1 and %2 each occur twice, first as the V range found and then as the suggested poles, so
    // every occurrence has to be replaced. The open end leaves room for kCliHintRangeSelected,
    // which begins with the full stop.
    case kCliHintClassicOnNormalizedV: return "V %1..%2 は正規化された単位ですが、既定の球の範囲 classic (d = %3) はテクセル単位向けのため、テクスチャは大きな球の一部に載っています。--extent range (または auto) で極を V %1 と %2 に置けます";
    case kCliBatchHintOneFile: return "1 件のファイルは V が正規化された単位でしたが、テクセル単位向けの既定の球の範囲 classic で変換しました。--extent range (または auto) で球を V の範囲に合わせられます";
    case kCliBatchHintFiles: return "%1 件のファイルは V が正規化された単位でしたが、テクセル単位向けの既定の球の範囲 classic で変換しました。--extent range (または auto) で球を V の範囲に合わせられます";
    case kCliHintRangeSelected: return "。変換する属性の V は %1..%2 だけです。それだけで一つの球になる場合は --range selected も付けると極をそこに置けます";
    case kCliBatchHintRangeSelectedOne: return "。変換した属性はファイルの V の一部しか使っていません。それだけで一つの球になる場合は --range selected も付けてください";
    // %1 is a part of the files counted in kCliBatchHintFiles, not a new total: 5 there and 2 here
    // mean 2 of those 5.
    case kCliBatchHintRangeSelectedSome: return "。うち %1 件では変換した属性がファイルの V の一部しか使っていません。それだけで一つの球になる場合は --range selected も付けてください";
    case kCliNothingToConvertNoAttribute: return "変換するものはありません。ファイルに属性がありません。V はすべて元のまま書き込みました";
    case kCliNothingToConvertOneAttribute:
    case kCliNothingToConvertAttributes: return "変換するものはありません。属性%1には U と V がありません（uvpoly も uvshade もありません）。V はすべて元のまま書き込みました";
    case kCliEndsInsidePrimitive: return "%1。ファイルがプリミティブの途中で終わっています";
    case kBatchSummarySkipped: return "変換 %1 件、スキップ %2 件、失敗 %3 件";
    case kBatchSummaryCopied: return "変換 %1 件、変換せずにコピー %2 件、失敗 %3 件";
    // Continues a summary with a comma, which spares a separate interrupted form for the skipped
    // and the copied summaries.
    case kBatchSummaryNotStarted: return "、中断のため未着手 %1 件";
    case kBatchStoppedAtOnce: return "2 度目の中断で直ちに止めました。途中のファイルは破棄し、集計と報告は書いていません";
    case kBatchSkippedMissingAttribute:
    case kBatchSkippedMissingAttributes: return "属性%1はありません。スキップしました。";
    case kBatchCopiedMissingAttribute:
    case kBatchCopiedMissingAttributes: return "属性%1はありません。変換せずにコピーしました。";
    case kCliConvertedNoAttribute: return "属性 0 個を変換";
    // %1 is the attribute's name here, but the count in kCliConvertedAttributes, where the names
    // move to %2.
    case kCliConvertedOneAttribute: return "属性 1 個（%1）を変換";
    case kCliConvertedAttributes: return "属性 %1 個（%2）を変換";
    case kCliOneVertex: return "頂点 1 個";
    case kCliVertices: return "頂点 %1 個";
    // %1 takes a phrase such as kCliConvertedOneAttribute and %2 one such as kCliVertices, neither
    // of which has a stop or comma at its ends. %3..%4 is a V range here and the pair of poles in
    // kCliSummaryPoles.
    case kCliSummary: return "%1、%2、V %3..%4、d %5";
    case kCliSummaryPoles: return "%1、%2、極 %3..%4、d %5";
    // This and the next four are tails for the summary line. Each brings its own leading comma, so
    // they can follow one another or be absent without leaving a stray separator.
    case kCliSummaryNormalizedUnits: return "、正規化された単位";
    case kCliSummaryTexelUnits: return "、テクセル単位";
    case kCliSummaryNoUv: return "、U と V なし";
    case kCliSummaryOneOutsidePoles: return "、極の外の V 1 個";
    case kCliSummaryOutsidePoles: return "、極の外の V %1 個";
    // Unlike the tails above, this one takes the text before it as %1.
    case kCliSummaryKeptLayout: return "%1、レイアウトを保持";
    case kWindowConvertAgain: return "この形状データはこのウィンドウで変換済みです。もう一度変換すると V がもう一度曲がります。ふつうは望まれない結果です。\n\nもう一度変換しますか？";
    case kWindowGoStatus: return "%1、%2、%3。保存先: %4";
    case kWindowExtentClassic: return "球の範囲 classic、V %1..%2、d %3";
    case kWindowExtentRange: return "球の範囲 range、V %1..%2、d %3";
    case kWindowPoles: return "極 %1..%2、d %3";
    // The stop after %2 is added here, so a cause without one, such as kKeptLayoutNotKept, fits.
    case kWindowKeptLayoutCause: return "「%1」: %2。";
    case kCliSummaryPasses: return "、%1 回変換";
    case kWindowFolderReportWritten: return "報告: %1";
    case kWindowFolderNotConverted: return "フォルダを変換できません: %1";
    case kWindowFolderFileLine: return "「%1」: %2";
    // kCount is no text. Naming it keeps the switch free of a default label, which would silence
    // the compiler's warning about a forgotten id. It leaves the switch and gets the empty view
    // below, as would a value outside the enumeration.
    case kCount: break;
  }
  // clang-format on
  return {};
}

}  // namespace vemu::app::detail
