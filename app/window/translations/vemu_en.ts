<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja_JP">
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
        <source>Fenro KVL SYSTEM 形状データ (*.suf)</source>
        <translation>Fenro KVL SYSTEM shape data (*.suf)</translation>
    </message>
    <message>
        <source>suf (*.suf)</source>
        <translation>suf (*.suf)</translation>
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
        <source>classic: V の幅 + 1 を球の高さとみなします（0～255 の V 向け）
range: V の最小値を下の極、最大値を上の極とします</source>
        <translation>classic: the sphere is as tall as the V width + 1 (for V from 0 to 255)
range: the lowest V is the bottom pole, the highest V the top pole</translation>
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
</context>
</TS>
