<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- The program's own texts are Traditional Chinese, but for the few it has always shown in
     English; this is what a user reading any other language sees. Every text of
     app/src/texts.cpp is here. lrelease compiles it at build time. %1 and %2 are filled in after
     translation. -->
<TS version="2.1" language="en" sourcelanguage="zh_TW">
<context>
    <name>deskcar</name>
    <message>
        <source>請選擇通訊埠</source>
        <comment>The port selector's text while no port is picked.</comment>
        <translation>Choose a port</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <comment>The label shown during the handshake; English in both languages.</comment>
        <translation>Connecting...</translation>
    </message>
    <message>
        <source>Send</source>
        <comment>The hidden button that sends the edit box's command; English in both languages.</comment>
        <translation>Send</translation>
    </message>
    <message>
        <source>Exit</source>
        <comment>The button that ends the program; English in both languages.</comment>
        <translation>Exit</translation>
    </message>
    <message>
        <source>Go !!</source>
        <comment>The button that connects; English in both languages.</comment>
        <translation>Go !!</translation>
    </message>
    <message>
        <source>請先選擇通訊埠編號。</source>
        <comment>Message box: "Go !!" was pressed with no port picked.</comment>
        <translation>Choose a port first.</translation>
    </message>
    <message>
        <source>COM Port is not opened yet!</source>
        <comment>Message box: the port was used while closed; English in both languages.</comment>
        <translation>COM Port is not opened yet!</translation>
    </message>
    <message>
        <source>COM Port has been opened!</source>
        <comment>Message box: an open port was opened again; English in both languages.</comment>
        <translation>COM Port has been opened!</translation>
    </message>
    <message>
        <source>無法開啟 %1。</source>
        <comment>Message box: the port %1 cannot be opened, for no known reason.</comment>
        <translation>Cannot open %1.</translation>
    </message>
    <message>
        <source>無法開啟 %1：%2</source>
        <comment>Message box: the port %1 (with its device in brackets) cannot be opened; %2 is one of the reasons that follow. The serial backend's advice comes after it.</comment>
        <translation>Cannot open %1: %2</translation>
    </message>
    <message>
        <source>沒有這個裝置。</source>
        <comment>Why a port cannot be opened.</comment>
        <translation>there is no such device.</translation>
    </message>
    <message>
        <source>沒有使用權限。</source>
        <comment>Why a port cannot be opened.</comment>
        <translation>permission denied.</translation>
    </message>
    <message>
        <source>通訊埠忙碌中。另一個程式正在使用它；請關閉那個程式後再試一次。</source>
        <comment>Why a port cannot be opened.</comment>
        <translation>the port is busy. Another program holds it; close that program and try again.</translation>
    </message>
    <message>
        <source>這不是序列裝置。</source>
        <comment>Why a port cannot be opened.</comment>
        <translation>this is not a serial device.</translation>
    </message>
    <message>
        <source>%1。</source>
        <comment>Why a port cannot be opened, in the system's own words (%1).</comment>
        <translation>%1.</translation>
    </message>
    <message>
        <source>手機的通訊埠 %1 已經消失：裝置被移除或關閉了。請重新插上傳輸線，或重新開啟手機的藍牙，並檢查通訊埠。然後按「Go !!」重新連線。</source>
        <comment>Message box: the device of the phone's port %1 went away.</comment>
        <translation>The phone's port %1 has gone away: the device was removed or switched off. Plug the cable in again, or switch the phone's Bluetooth back on, and check the port. Then press &quot;Go !!&quot; to connect again.</translation>
    </message>
    <message>
        <source>%1 上的手機掛斷了：傳輸線被拔出、藍牙連線中斷，或手機已關機。請檢查連線。然後按「Go !!」重新連線。</source>
        <comment>Message box: the phone on port %1 hung up.</comment>
        <translation>The phone on %1 hung up: the cable was pulled, the Bluetooth link dropped, or the phone was switched off. Check the connection. Then press &quot;Go !!&quot; to connect again.</translation>
    </message>
    <message>
        <source>%1 上的手機中斷了線路：它的訊號消失了，就像傳輸線被拔出或手機關機時一樣。請檢查傳輸線和手機。然後按「Go !!」重新連線。</source>
        <comment>Message box: the modem lines of port %1 fell.</comment>
        <translation>The phone on %1 dropped the line: its signals went down, as when the cable is pulled or the phone is switched off. Check the cable and the phone. Then press &quot;Go !!&quot; to connect again.</translation>
    </message>
    <message>
        <source>%1 上的手機停止回應：好幾秒鐘都沒有接收 deskcar 送出的任何資料。請確認手機已開機且螢幕沒有鎖定，或重新啟動手機。然後按「Go !!」重新連線。</source>
        <comment>Message box: the phone on port %1 refused every write for seconds.</comment>
        <translation>The phone on %1 stopped answering: it has taken nothing deskcar sent for several seconds. Check that the phone is on and its screen is not locked, or restart it. Then press &quot;Go !!&quot; to connect again.</translation>
    </message>
    <message>
        <source>%1 上的手機沒有回應。請確認手機已開機並連接到這個通訊埠（傳輸線已插上，或手機已配對且藍牙序列埠已連線），並確認 %1 是手機的通訊埠。然後按「Go !!」重新連線。</source>
        <comment>Message box: the phone on port %1 said nothing after the handshake.</comment>
        <translation>No answer from the phone on %1. Check that the phone is switched on and connected to this port (the cable plugged in, or the phone paired and its Bluetooth serial port connected), and that %1 is the phone's port. Then press &quot;Go !!&quot; to connect again.</translation>
    </message>
    <message>
        <source>%1然後按「Go !!」重新連線。</source>
        <comment>Message box: the link was lost; %1 is what the device of the port says about it, naming the phone and the port.</comment>
        <translation>%1 Then press &quot;Go !!&quot; to connect again.</translation>
    </message>
</context>
</TS>
