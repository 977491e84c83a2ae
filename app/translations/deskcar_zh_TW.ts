<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- The program's own texts are Traditional Chinese: only the few it holds in English are
     translated here, where a Chinese reader expects Chinese. The rest stay as the program holds
     them, so a text missing here is shown in its own words. The Simplified Chinese catalogue is
     made from these and the program's own texts at build time. -->
<TS version="2.1" language="zh_TW" sourcelanguage="zh_TW">
<context>
    <name>deskcar</name>
    <message>
        <source>Connecting...</source>
        <comment>The label shown during the handshake.</comment>
        <translation>連線中...</translation>
    </message>
</context>
</TS>
