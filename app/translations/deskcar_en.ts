<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- The program's own texts are Traditional Chinese; this is what a user reading any other
     language sees instead. lrelease compiles it at build time. -->
<TS version="2.1" language="en" sourcelanguage="zh_TW">
<context>
    <name>deskcar</name>
    <message>
        <source>請選擇通訊埠</source>
        <comment>The port selector's text while no port is picked.</comment>
        <translation>Choose a port</translation>
    </message>
    <message>
        <source>請先選擇通訊埠編號。</source>
        <comment>Message box: "Go !!" was pressed with no port picked.</comment>
        <translation>Choose a port first.</translation>
    </message>
</context>
</TS>
