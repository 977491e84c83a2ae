<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- The virtual phone's texts in Traditional Chinese: every text of include/phone_tool/phone_texts.h
     is here. The Simplified Chinese catalogue is made from this one by OpenCC at build time. -->
<TS version="2.1" language="zh_TW" sourcelanguage="en">
<context>
    <name>deskcar-phone</name>
    <message>
        <source>connected</source>
        <translation>已連線</translation>
    </message>
    <message>
        <source>waiting</source>
        <translation>等待中</translation>
    </message>
    <message>
        <source>(no accessory menu)</source>
        <translation>（沒有配件選單）</translation>
    </message>
    <message>
        <source>In deskcar, pick %1 and press Go !!</source>
        <translation>在 deskcar 中選擇 %1，然後按「Go !!」</translation>
    </message>
    <message>
        <source>(no dialog)</source>
        <translation>（沒有對話框）</translation>
    </message>
    <message>
        <source>keys reported</source>
        <translation>按鍵會回報</translation>
    </message>
    <message>
        <source>keys not reported</source>
        <translation>按鍵不回報</translation>
    </message>
    <message>
        <source>last: %1</source>
        <translation>最後：%1</translation>
    </message>
    <message>
        <source>up</source>
        <translation>上</translation>
    </message>
    <message>
        <source>down</source>
        <translation>下</translation>
    </message>
    <message>
        <source>left</source>
        <translation>左</translation>
    </message>
    <message>
        <source>right</source>
        <translation>右</translation>
    </message>
    <message>
        <source>joy</source>
        <translation>確認鍵</translation>
    </message>
    <message>
        <source>Any smartphone as the keypad:
scan this on the same network</source>
        <translation>任何智慧型手機都能當鍵盤：
在同一個網路上掃描這個條碼</translation>
    </message>
    <message>
        <source>The keypad page, for this computer only:
open this address in its browser</source>
        <translation>鍵盤網頁只限這台電腦使用：
請在這台電腦的瀏覽器開啟這個網址</translation>
    </message>
    <message>
        <source>● a smartphone has the keypad</source>
        <translation>● 一支智慧型手機正在使用鍵盤</translation>
    </message>
    <message>
        <source>○ no smartphone yet</source>
        <translation>○ 還沒有智慧型手機</translation>
    </message>
    <message>
        <source>○ the smartphone let go of the keypad: open the page again to drive</source>
        <translation>○ 智慧型手機已放開鍵盤：重新開啟網頁就能再駕駛</translation>
    </message>
    <message>
        <source>refused: %1 requests, %2 messages</source>
        <translation>已拒絕：%1 個請求、%2 則訊息</translation>
    </message>
    <message>
        <source>turned away: %1</source>
        <translation>已婉拒：%1 次</translation>
    </message>
    <message>
        <source>A virtual phone for deskcar: answers AT commands and reports its keys on a pseudo-terminal published as a COM port.</source>
        <translation>deskcar 的虛擬手機：在一個發布為 COM 通訊埠的虛擬終端機上回應 AT 指令，並回報它的按鍵。</translation>
    </message>
    <message>
        <source>Show this help and exit.</source>
        <translation>顯示這份說明並結束。</translation>
    </message>
    <message>
        <source>Show the version and exit.</source>
        <translation>顯示版本並結束。</translation>
    </message>
    <message>
        <source>The port to publish, COM1 to COM15 (default COM1).</source>
        <translation>要發布的通訊埠，COM1 到 COM15（預設為 COM1）。</translation>
    </message>
    <message>
        <source>Write each report whole instead of at 9600 baud.</source>
        <translation>每則回報一次整個寫出，而不是以 9600 鮑的速度送出。</translation>
    </message>
    <message>
        <source>Run FILE (- for standard input) without a window instead of showing the phone.</source>
        <translation>不顯示手機視窗，改為執行 FILE（- 表示標準輸入）。</translation>
    </message>
    <message>
        <source>Also serve the keypad as a page on the local network, for a smartphone: scan the QR code that the window or the terminal shows.</source>
        <translation>同時在區域網路上以網頁提供鍵盤給智慧型手機使用：掃描視窗或終端機顯示的 QR 碼。</translation>
    </message>
    <message>
        <source>Serve the page on ADDR:PORT (an IPv6 address in brackets) instead of the default route's interface and a free port.</source>
        <translation>在 ADDR:PORT（IPv6 位址請加上方括號）提供網頁，而不是在預設路由的網路介面和一個空閒的連接埠上。</translation>
    </message>
    <message>
        <source>Write the page's address, secret included, to file descriptor FD.</source>
        <translation>把網頁的網址（含其中的祕密代碼）寫到檔案描述子 FD。</translation>
    </message>
</context>
</TS>
