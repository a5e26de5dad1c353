<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja_JP">
<context>
    <name>vemu::app::FolderConversion</name>
    <message>
        <source>フォルダを変換...</source>
        <translation>Convert a folder...</translation>
    </message>
    <message>
        <source>フォルダを変換</source>
        <translation>Convert a folder</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>止めています。変換中のファイルは最後まで書きます...</source>
        <translation>Stopping. The files under way are written to the end...</translation>
    </message>
</context>
<context>
    <name>vemu::app::FolderDialog</name>
    <message>
        <source>フォルダを変換</source>
        <translation>Convert a folder</translation>
    </message>
    <message>
        <source>なし</source>
        <translation>none</translation>
    </message>
    <message>
        <source>CSV (.csv)</source>
        <translation>CSV (.csv)</translation>
    </message>
    <message>
        <source>JSON Lines (.jsonl)</source>
        <translation>JSON Lines (.jsonl)</translation>
    </message>
    <message>
        <source>参照...</source>
        <translation>Browse...</translation>
    </message>
    <message>
        <source>変換するフォルダ:</source>
        <translation>Folder to convert:</translation>
    </message>
    <message>
        <source>書き込むフォルダ:</source>
        <translation>Folder to write into:</translation>
    </message>
    <message>
        <source>報告ファイル (任意):</source>
        <translation>Report file (optional):</translation>
    </message>
    <message>
        <source>報告の形式:</source>
        <translation>Report format:</translation>
    </message>
    <message>
        <source>球の範囲とレイアウトの保持は Go の右クリックメニューの選択に従います。</source>
        <translation>The sphere&apos;s extent and keeping the layout follow the choices in Go&apos;s context menu.</translation>
    </message>
    <message>
        <source>変換</source>
        <translation>Convert</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>報告 (*.csv *.jsonl)</source>
        <translation>Reports (*.csv *.jsonl)</translation>
    </message>
</context>
<context>
    <name>vemu::app::TVemu_mainform</name>
    <message>
        <source>形状データを開く</source>
        <translation>Open shape data...</translation>
    </message>
    <message>
        <source>形状データに含まれるアトリビュート</source>
        <translation>Attributes in the shape data</translation>
    </message>
    <message>
        <source>全選択</source>
        <translation>Select all</translation>
    </message>
    <message>
        <source>UV最小値</source>
        <translation>UV min</translation>
    </message>
    <message>
        <source>UV最大値</source>
        <translation>UV max</translation>
    </message>
    <message>
        <source>Go</source>
        <translation>Go</translation>
    </message>
    <message>
        <source>テクスチャ確認...	Ctrl+T</source>
        <translation>Check texture...	Ctrl+T</translation>
    </message>
    <message>
        <source>エクスポート...	Ctrl+E</source>
        <translation>Export...	Ctrl+E</translation>
    </message>
    <message>
        <source>Fenro KVL SYSTEM 形状データ (*.suf)</source>
        <translation>Fenro KVL SYSTEM shape data (*.suf)</translation>
    </message>
    <message>
        <source>suf (*.suf)</source>
        <translation>suf (*.suf)</translation>
    </message>
    <message>
        <source>形状データを読み込んでいます: %1 / %2 バイト</source>
        <translation>Reading the shape: %1 of %2 bytes</translation>
    </message>
    <message>
        <source>形状データを読み込んでいます: %1 バイト</source>
        <translation>Reading the shape: %1 bytes</translation>
    </message>
    <message>
        <source>変換しています: 頂点 %1 個</source>
        <translation>Converting %1 vertices</translation>
    </message>
    <message>
        <source>保存しています...</source>
        <translation>Saving...</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>プレビューを描いています...</source>
        <translation>Drawing the previews...</translation>
    </message>
    <message>
        <source>glTF / OBJ (*.glb *.gltf *.obj)</source>
        <translation>glTF / OBJ (*.glb *.gltf *.obj)</translation>
    </message>
    <message>
        <source>球の範囲</source>
        <translation>Sphere extent</translation>
    </message>
    <message>
        <source>classic (d = 幅 + 1)</source>
        <translation>classic (d = width + 1)</translation>
    </message>
    <message>
        <source>range (d = 幅)</source>
        <translation>range (d = width)</translation>
    </message>
    <message>
        <source>auto</source>
        <translation>auto</translation>
    </message>
    <message>
        <source>V の範囲</source>
        <translation>V range</translation>
    </message>
    <message>
        <source>ファイル全体</source>
        <translation>Whole file</translation>
    </message>
    <message>
        <source>選択した属性</source>
        <translation>Selected attributes</translation>
    </message>
    <message>
        <source>極を指定...</source>
        <translation>Set poles...</translation>
    </message>
    <message>
        <source>極の指定をやめる</source>
        <translation>Clear poles</translation>
    </message>
    <message>
        <source>極を指定</source>
        <translation>Set poles</translation>
    </message>
    <message>
        <source>下の極の V</source>
        <translation>V of the bottom pole</translation>
    </message>
    <message>
        <source>上の極の V</source>
        <translation>V of the top pole</translation>
    </message>
    <message>
        <source>下の極は上の極より小さな数にしてください。</source>
        <translation>The bottom pole must be a smaller number than the top pole.</translation>
    </message>
    <message>
        <source>レイアウトを保って保存</source>
        <translation>Keep the layout when saving</translation>
    </message>
    <message>
        <source>最近使ったファイル</source>
        <translation>Recent files</translation>
    </message>
    <message>
        <source>(なし)</source>
        <translation>(none)</translation>
    </message>
    <message>
        <source>エクスポートしています...</source>
        <translation>Exporting...</translation>
    </message>
    <message>
        <source>テクスチャ確認の絵を描いています...</source>
        <translation>Drawing the texture check&apos;s pictures...</translation>
    </message>
</context>
<context>
    <name>vemu::app::TZARK</name>
    <message>
        <source>FreeSufTest</source>
        <translation>FreeSufTest</translation>
    </message>
    <message>
        <source>LoadTest</source>
        <translation>LoadTest</translation>
    </message>
    <message>
        <source>SaveTest</source>
        <translation>SaveTest</translation>
    </message>
    <message>
        <source>End</source>
        <translation>End</translation>
    </message>
    <message>
        <source>形状ファイル (*.suf)</source>
        <translation>Shape files (*.suf)</translation>
    </message>
</context>
<context>
    <name>vemu::app::TextureWindow</name>
    <message>
        <source>画像 (%1)</source>
        <translation>Images (%1)</translation>
    </message>
    <message>
        <source>「%1」をテクスチャとして読めませんでした。
%2</source>
        <translation>Could not read “%1” as a texture.
%2</translation>
    </message>
    <message>
        <source>Go: 選択された頂点はありません</source>
        <translation>Go: no vertices selected</translation>
    </message>
    <message>
        <source>(無名)</source>
        <translation>(unnamed)</translation>
    </message>
    <message>
        <source> ほか %1 個</source>
        <translation> and %1 more</translation>
    </message>
    <message numerus="yes">
        <source>Go: %1 の %n 頂点、V %2 ～ %3、d = %4</source>
        <translation>
            <numerusform>Go: %n vertex in %1, V %2 to %3, d = %4</numerusform>
            <numerusform>Go: %n vertices in %1, V %2 to %3, d = %4</numerusform>
        </translation>
    </message>
    <message>
        <source>（V は変わりません）</source>
        <translation> (V stays the same)</translation>
    </message>
    <message>
        <source>テクスチャ確認 - Vemu</source>
        <translation>Texture check - Vemu</translation>
    </message>
    <message>
        <source>立体</source>
        <translation>3D</translation>
    </message>
    <message>
        <source>UV 配置</source>
        <translation>UV layout</translation>
    </message>
    <message>
        <source>classic (d = 幅 + 1)</source>
        <translation>classic (d = width + 1)</translation>
    </message>
    <message>
        <source>range (d = 幅)</source>
        <translation>range (d = width)</translation>
    </message>
    <message>
        <source>テクスチャを選ぶ...</source>
        <translation>Choose texture...</translation>
    </message>
    <message>
        <source>標準テクスチャ</source>
        <translation>Built-in texture</translation>
    </message>
    <message>
        <source>バイリニア</source>
        <translation>Bilinear</translation>
    </message>
    <message>
        <source>表示</source>
        <translation>View</translation>
    </message>
    <message>
        <source>球の範囲</source>
        <translation>Sphere extent</translation>
    </message>
    <message>
        <source>変換前</source>
        <translation>Before</translation>
    </message>
    <message>
        <source>変換後</source>
        <translation>After</translation>
    </message>
    <message>
        <source>形状データが開かれていません</source>
        <translation>No shape data open</translation>
    </message>
    <message>
        <source>変換できません: %1</source>
        <translation>Cannot convert: %1</translation>
    </message>
    <message>
        <source>選択されたアトリビュートがありません</source>
        <translation>No attribute selected</translation>
    </message>
    <message>
        <source>auto</source>
        <translation>auto</translation>
    </message>
    <message>
        <source>classic: V の幅 + 1 を球の高さとみなします（0～255 の V 向け）
range: V の最小値を下の極、最大値を上の極とします
auto: UV が正規化されていれば range、テクセル単位なら classic</source>
        <translation>classic: the sphere is as tall as the V width + 1 (for V from 0 to 255)
range: the lowest V is the bottom pole, the highest V the top pole
auto: range for normalized UV, classic for texel units</translation>
    </message>
    <message>
        <source>ファイル全体</source>
        <translation>Whole file</translation>
    </message>
    <message>
        <source>選択した属性</source>
        <translation>Selected attributes</translation>
    </message>
    <message>
        <source>V の範囲をとる頂点
ファイル全体: すべての属性の頂点（ファイルを開いたときの範囲）
選択した属性: 変換する属性の、UV を持つプリミティブの頂点だけ</source>
        <translation>The vertices the V range is taken over
Whole file: every attribute&apos;s vertices (the range taken when the file was opened)
Selected attributes: only the vertices of the converted attributes&apos; primitives that carry UV</translation>
    </message>
    <message>
        <source>自動</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>正規化 (0～1)</source>
        <translation>Normalized (0 to 1)</translation>
    </message>
    <message>
        <source>テクセル (1 = 1 画素)</source>
        <translation>Texels (1 = 1 pixel)</translation>
    </message>
    <message>
        <source>テクスチャを貼るときの U と V の単位
正規化: 画像は U と V の 0～1 に広がります
テクセル: U と V の 1 が画像の 1 画素です（標準テクスチャは範囲に合う大きさ）</source>
        <translation>The units of U and V when the texture is laid on
Normalized: the picture spans 0 to 1 of U and V
Texels: 1 of U or V is one pixel of the picture (the built-in texture takes a size that fits the range)</translation>
    </message>
    <message>
        <source>V の範囲</source>
        <translation>V range</translation>
    </message>
    <message>
        <source>単位</source>
        <translation>Units</translation>
    </message>
    <message>
        <source>UV: なし</source>
        <translation>UV: none</translation>
    </message>
    <message>
        <source>UV: 正規化</source>
        <translation>UV: normalized</translation>
    </message>
    <message>
        <source>UV: テクセル</source>
        <translation>UV: texels</translation>
    </message>
    <message>
        <source>V %1 ～ %2 は正規化された単位ですが、classic (d = %3) は 0～255 のようなテクセル単位向けで、テクスチャは大きな球の一部に載ります。球の範囲を range か auto にすると、V %1 と %2 が極になります。</source>
        <translation>V %1 to %2 is in normalized units, but classic (d = %3) is made for texel units such as 0 to 255: the texture lies on part of a larger sphere. With the sphere extent range or auto, V %1 and %2 become the poles.</translation>
    </message>
    <message>
        <source>変換する属性の V は %1 ～ %2 だけです。それだけで一つの球になる場合は、V の範囲を「選択した属性」にすると、そこが極になります。</source>
        <translation> The converted attributes span only V %1 to %2: if they make a whole sphere of their own, set the V range to Selected attributes to make these the poles.</translation>
    </message>
    <message>
        <source>極</source>
        <translation>Poles</translation>
    </message>
    <message>
        <source>下の極と上の極の V を指定します。球の範囲と V の範囲は使いません</source>
        <translation>Gives the V of the bottom and the top pole; the sphere extent and the V range are then not used</translation>
    </message>
</context>
</TS>
