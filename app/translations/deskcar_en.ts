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
    <message>
        <source>%1（%2）</source>
        <comment>%1 with %2 in brackets: a port with the device it leads to or the Bluetooth phone; a message with what the system said of it.</comment>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>%1%2</source>
        <comment>Two sentences one after the other (a reason, then what to do about it): a space between them in English.</comment>
        <translation>%1 %2</translation>
    </message>
    <message>
        <source>它被一個沒有關閉它就結束的程式鎖住了。</source>
        <comment>Why a port cannot be opened.</comment>
        <translation>it was left locked by a program that ended without closing it.</translation>
    </message>
    <message>
        <source>藍牙已關閉。</source>
        <comment>Why a Bluetooth phone's port cannot be opened.</comment>
        <translation>Bluetooth is switched off.</translation>
    </message>
    <message>
        <source>請確認手機已連接，或在 ~/.config/deskcar/ports 中把 %1 對應到手機的序列裝置。</source>
        <comment>What to do about a port (%1) with no device (Linux).</comment>
        <translation>Check that the phone is connected, or map %1 to its serial device in ~/.config/deskcar/ports.</translation>
    </message>
    <message>
        <source>你的使用者帳號必須有權使用序列裝置：在 Debian 上，請把它加入 dialout 群組（sudo adduser $USER dialout），然後重新登入。</source>
        <comment>What to do when permission to use a port is denied (Linux).</comment>
        <translation>Your user must be allowed to use serial devices: on Debian, add it to the dialout group (sudo adduser $USER dialout) and log in again.</translation>
    </message>
    <message>
        <source>請確認手機已連接（藍牙手機須已配對），並查看 Windows 給它的 COM 通訊埠：裝置管理員把它們列在「連接埠 (COM 和 LPT)」之下。</source>
        <comment>What to do about a port with no device (Windows).</comment>
        <translation>Check that the phone is connected (and paired, for Bluetooth), and which COM port Windows gave it: Device Manager lists them under Ports (COM &amp; LPT).</translation>
    </message>
    <message>
        <source>%1正在使用它。</source>
        <comment>Who holds a busy port: one program (%1).</comment>
        <translation>%1 holds it.</translation>
    </message>
    <message>
        <source>%1都在使用它。</source>
        <comment>Who holds a busy port: several programs (%1).</comment>
        <translation>%1 hold it.</translation>
    </message>
    <message>
        <source>%1（PID %2）</source>
        <comment>A program (%1) and its process number (%2).</comment>
        <translation>%1 (pid %2)</translation>
    </message>
    <message>
        <source>某個程式</source>
        <comment>A program whose name could not be read.</comment>
        <translation>a program</translation>
    </message>
    <message>
        <source>、</source>
        <comment>Between the programs of a list but the last two.</comment>
        <translation>, </translation>
    </message>
    <message>
        <source>和</source>
        <comment>Between the last two programs of a list.</comment>
        <translation> and </translation>
    </message>
    <message>
        <source>ModemManager 會在看起來像數據機的手機一插上時就佔用它。若要讓它永遠不碰這支手機，請給裝置加上 udev 屬性 ID_MM_DEVICE_IGNORE=1（deskcar(6) 列出這條規則）；或在開車時先停止它：sudo systemctl stop ModemManager。</source>
        <comment>After naming ModemManager among the holders of a port.</comment>
        <translation>ModemManager claims phones that look like modems as soon as they are plugged in. To keep it off this one for good, give the device the udev property ID_MM_DEVICE_IGNORE=1 (deskcar(6) shows the rule); or stop it while you drive: sudo systemctl stop ModemManager.</translation>
    </message>
    <message>
        <source>%1正在執行，可能正在使用它；deskcar 看不到系統服務開啟了哪些通訊埠。</source>
        <comment>Who may hold a busy port: ModemManager (%1), out of sight.</comment>
        <translation>%1 is running and may hold it; deskcar cannot see which ports a system service has open.</translation>
    </message>
    <message>
        <source>拔下裝置再重新插上，就能解除鎖定。</source>
        <comment>What to do about a port left locked.</comment>
        <translation>Unplugging the device and plugging it in again clears the lock.</translation>
    </message>
    <message>
        <source>只要這個虛擬終端機的另一端還開著，鎖定就會持續：請重新啟動持有那一端的 %1，然後再試一次。</source>
        <comment>What to do about a pseudo-terminal left locked; %1: the programs that hold its other end.</comment>
        <translation>The lock lasts while the other end of this pseudo-terminal is open: restart %1, which holds that end, and try again.</translation>
    </message>
    <message>
        <source>只要這個虛擬終端機的另一端還開著，鎖定就會持續：請重新啟動建立 %1 的程式，然後再試一次。</source>
        <comment>What to do about a pseudo-terminal (%1) left locked.</comment>
        <translation>The lock lasts while the other end of this pseudo-terminal is open: restart the program that made %1 and try again.</translation>
    </message>
    <message>
        <source>deskcar 看不到是哪個程式在使用它，因為那個程式以另一個使用者的身分執行；sudo fuser -v %1 可以查出它。</source>
        <comment>Who holds a busy port (%1): someone out of sight.</comment>
        <translation>deskcar cannot see which program holds it, as it runs as another user; sudo fuser -v %1 names it.</translation>
    </message>
    <message>
        <source>請在桌面的藍牙設定中開啟藍牙（或執行：bluetoothctl power on），然後再按一次「Go !!」。</source>
        <comment>What to do when Bluetooth is switched off.</comment>
        <translation>Switch it on in the desktop's Bluetooth settings (or: bluetoothctl power on), then press &quot;Go !!&quot; again.</translation>
    </message>
    <message>
        <source>它對應的名稱改在另一個通訊埠資料夾中查找，找不到時就開啟系統的序列埠：COM1 是 /dev/ttyS0，依此類推。</source>
        <comment>After a skipped ports directory: where the names it maps lead instead.</comment>
        <translation>The names it maps are looked up in the other ports folder instead, or else open the system&apos;s own serial ports: COM1 is /dev/ttyS0, and so on.</translation>
    </message>
    <message>
        <source>已略過 %1：%2。</source>
        <comment>A ports directory (%1) not used; %2 is one of the reasons that follow. In the message when a port cannot be opened, and on standard error.</comment>
        <translation>%1 is skipped: %2.</translation>
    </message>
    <message>
        <source>%1 是符號連結</source>
        <comment>Why a ports directory is skipped: the directory %1.</comment>
        <translation>%1 is a symlink</translation>
    </message>
    <message>
        <source>%1 不是目錄</source>
        <comment>Why a ports directory is skipped: the directory %1.</comment>
        <translation>%1 is not a directory</translation>
    </message>
    <message>
        <source>%1 屬於另一個使用者</source>
        <comment>Why a ports directory is skipped: the directory %1.</comment>
        <translation>%1 belongs to another user</translation>
    </message>
    <message>
        <source>群組或其他使用者可以寫入 %1（chmod go-w %1）</source>
        <comment>Why a ports directory is skipped: the directory %1.</comment>
        <translation>group or others can write to %1 (chmod go-w %1)</translation>
    </message>
    <message>
        <source>%1（不存在）</source>
        <comment>Port selector: the port leads to %1, which is not there.</comment>
        <translation>%1, not present</translation>
    </message>
    <message>
        <source>虛擬手機 %1</source>
        <comment>Port selector: a virtual phone on the device %1.</comment>
        <translation>Virtual phone %1</translation>
    </message>
    <message>
        <source>%1（USB）</source>
        <comment>Port selector: a USB device, by its maker and model (%1).</comment>
        <translation>%1 (USB)</translation>
    </message>
    <message>
        <source>USB 序列裝置</source>
        <comment>Port selector: a USB device whose maker and model are not known.</comment>
        <translation>USB serial device</translation>
    </message>
    <message>
        <source>藍牙序列埠 %1</source>
        <comment>Port selector: the Bluetooth serial port %1.</comment>
        <translation>Bluetooth serial port %1</translation>
    </message>
    <message>
        <source>序列埠 %1</source>
        <comment>Port selector: the serial port %1.</comment>
        <translation>Serial port %1</translation>
    </message>
    <message>
        <source>%1（藍牙）</source>
        <comment>Port selector: the paired Bluetooth phone %1.</comment>
        <translation>%1 (Bluetooth)</translation>
    </message>
    <message>
        <source>%1（藍牙已關閉）</source>
        <comment>Port selector: the paired Bluetooth phone %1, with Bluetooth switched off.</comment>
        <translation>%1 (Bluetooth is switched off)</translation>
    </message>
    <message>
        <source>藍牙序列埠（%1）</source>
        <comment>Port selector: a Windows Bluetooth serial port; %1 is its kernel device.</comment>
        <translation>Bluetooth serial port (%1)</translation>
    </message>
    <message>
        <source>USB 序列裝置（%1）</source>
        <comment>Port selector: a Windows USB serial device; %1 is its kernel device.</comment>
        <translation>USB serial device (%1)</translation>
    </message>
    <message>
        <source>序列埠（%1）</source>
        <comment>Port selector: a Windows serial port; %1 is its kernel device.</comment>
        <translation>Serial port (%1)</translation>
    </message>
    <message>
        <source>任何智慧型手機（按鍵網頁）</source>
        <comment>Port selector: the phone inside deskcar, which any smartphone's browser drives.</comment>
        <translation>Any smartphone (keypad page)</translation>
    </message>
    <message>
        <source>無法要求藍牙連線到 %1（%2）：BlueZ 不接受這個程式的設定檔。</source>
        <comment>The Bluetooth phone %1 on port %2 lost.</comment>
        <translation>Bluetooth could not be asked to connect %1 (%2): this program's profile could not be offered to BlueZ.</translation>
    </message>
    <message>
        <source>%1（%2）沒有回應：手機沒有及時接受藍牙連線。請確認手機已開機、在這台電腦附近，而且沒有連線到其他裝置。</source>
        <comment>The Bluetooth phone %1 on port %2 lost.</comment>
        <translation>No answer from %1 (%2): the phone did not take the Bluetooth connection in time. Check that it is switched on, near this computer, and not connected to another device.</translation>
    </message>
    <message>
        <source>與 %1（%2）的藍牙連線中斷了：手機超出範圍、已關機，或結束了連線。請檢查手機。</source>
        <comment>The Bluetooth phone %1 on port %2 lost.</comment>
        <translation>The Bluetooth link to %1 (%2) dropped: the phone went out of reach, was switched off, or ended the connection. Check the phone.</translation>
    </message>
    <message>
        <source>與 %1（%2）的藍牙連線已在這台電腦上結束：在桌面的藍牙設定中，或由另一個程式中斷。</source>
        <comment>The Bluetooth phone %1 on port %2 lost.</comment>
        <translation>The Bluetooth link to %1 (%2) was ended on this computer, in the desktop's Bluetooth settings or by another program.</translation>
    </message>
    <message>
        <source>無法連線到 %1（%2）：藍牙已關閉。請在桌面的藍牙設定中開啟藍牙（或執行：bluetoothctl power on）。</source>
        <comment>The Bluetooth phone %1 on port %2 could not be connected.</comment>
        <translation>Cannot connect to %1 (%2): Bluetooth is switched off. Switch it on in the desktop's Bluetooth settings (or: bluetoothctl power on).</translation>
    </message>
    <message>
        <source>無法連線到 %1（%2）：手機沒有與這台電腦配對。請在桌面的藍牙設定中（或用 bluetoothctl）重新配對，然後從清單中選擇它。</source>
        <comment>The Bluetooth phone %1 on port %2 could not be connected.</comment>
        <translation>Cannot connect to %1 (%2): the phone is not paired with this computer. Pair it again in the desktop's Bluetooth settings (or with bluetoothctl), then pick it from the list.</translation>
    </message>
    <message>
        <source>無法連線到 %1（%2）：手機已不再保有與這台電腦的配對。請在桌面的藍牙設定中（或用 bluetoothctl remove）移除這支手機，再重新配對，然後從清單中選擇它。</source>
        <comment>The Bluetooth phone %1 on port %2 could not be connected.</comment>
        <translation>Cannot connect to %1 (%2): the phone no longer holds its pairing with this computer. Remove the phone in the desktop's Bluetooth settings (or with bluetoothctl remove), pair it again, then pick it from the list.</translation>
    </message>
    <message>
        <source>無法連線到 %1（%2）：手機超出範圍。請確認手機已開機、藍牙已開啟，而且在這台電腦附近。</source>
        <comment>The Bluetooth phone %1 on port %2 could not be connected.</comment>
        <translation>Cannot connect to %1 (%2): the phone is out of reach. Check that it is switched on, its Bluetooth is on, and it is near this computer.</translation>
    </message>
    <message>
        <source>無法連線到 %1（%2）：手機拒絕了它的序列埠服務。請在手機上允許這個連線（並在手機上把這台電腦設為信任的裝置），然後再試一次。</source>
        <comment>The Bluetooth phone %1 on port %2 could not be connected.</comment>
        <translation>Cannot connect to %1 (%2): the phone refused its serial port service. Allow the connection on the phone (and mark this computer as trusted there), then try again.</translation>
    </message>
    <message>
        <source>無法連線到 %1（%2）：手機現在沒有可以連線的序列埠服務。請在手機上開啟它的藍牙序列埠（或撥號網路）服務；如果仍然不行，請在桌面的藍牙設定中移除這支手機並重新配對，讓這台電腦重新讀取它的服務。</source>
        <comment>The Bluetooth phone %1 on port %2 could not be connected.</comment>
        <translation>Cannot connect to %1 (%2): the phone offers no serial port service that can be connected now. Switch on its Bluetooth serial port (or dial-up networking) service on the phone; if that does not help, remove the phone in the desktop's Bluetooth settings and pair it again, so that this computer reads its services anew.</translation>
    </message>
    <message>
        <source>無法連線到 %1（%2）：手機的序列埠服務正在使用中，可能是另一個程式或 rfcomm 綁定在使用它。請關閉它，然後再試一次。</source>
        <comment>The Bluetooth phone %1 on port %2 could not be connected.</comment>
        <translation>Cannot connect to %1 (%2): the phone's serial port service is in use, perhaps by another program or an rfcomm binding. Close that, then try again.</translation>
    </message>
    <message>
        <source>無法連線到 %1（%2）：這台電腦上的另一個程式已經在提供藍牙序列埠服務，而 BlueZ 只讓一個程式提供。請關閉那個程式（例如 rfcomm watch 或 rfcomm listen），然後再試一次。</source>
        <comment>The Bluetooth phone %1 on port %2 could not be connected.</comment>
        <translation>Cannot connect to %1 (%2): another program on this computer already serves the Bluetooth serial port profile, and BlueZ lets only one do so. Close that program (an rfcomm watch or rfcomm listen, for one), then try again.</translation>
    </message>
    <message>
        <source>無法透過藍牙連線到 %1（%2）：%3。</source>
        <comment>The Bluetooth phone %1 on port %2 could not be connected; %3 is what BlueZ said.</comment>
        <translation>Cannot connect to %1 (%2) over Bluetooth: %3.</translation>
    </message>
    <message>
        <source>無法取得桌面的畫面：%1。</source>
        <comment>Why the desktop could not be pictured, one line on the plain picture that stands in for it; %1 is one of the reasons.</comment>
        <translation>No picture of the desktop: %1.</translation>
    </message>
    <message>
        <source>「%1」顯示平台無法讀取螢幕；請在桌面上執行 deskcar</source>
        <comment>No picture of the desktop: %1 is the display platform's name.</comment>
        <translation>the &quot;%1&quot; display platform cannot read the screen; run deskcar on a desktop</translation>
    </message>
    <message>
        <source>沒有螢幕</source>
        <comment>No picture of the desktop.</comment>
        <translation>there is no screen</translation>
    </message>
    <message>
        <source>X 伺服器沒有傳回任何畫面</source>
        <comment>No picture of the desktop.</comment>
        <translation>the X server returned nothing</translation>
    </message>
    <message>
        <source>X 伺服器為 %3x%4 的螢幕傳回了 %1x%2 像素的畫面</source>
        <comment>No picture of the desktop: %1x%2 is the picture's size, %3x%4 the screen's.</comment>
        <translation>the X server returned %1x%2 pixels for a %3x%4 screen</translation>
    </message>
    <message>
        <source>沒有可連到螢幕截圖入口的工作階段匯流排；請從桌面啟動 deskcar</source>
        <comment>No picture of the desktop.</comment>
        <translation>no session bus to reach the screenshot portal; start deskcar from the desktop</translation>
    </message>
    <message>
        <source>沒有任何螢幕截圖入口回應；請安裝 xdg-desktop-portal 和你的桌面所用的入口後端</source>
        <comment>No picture of the desktop.</comment>
        <translation>no screenshot portal answers; install xdg-desktop-portal and your desktop's portal backend</translation>
    </message>
    <message>
        <source>螢幕截圖入口拒絕了這個要求；請檢查桌面的入口後端</source>
        <comment>No picture of the desktop.</comment>
        <translation>the screenshot portal turned the request down; check the desktop's portal backend</translation>
    </message>
    <message>
        <source>螢幕截圖未獲允許；請在桌面的隱私權設定中允許 deskcar 截圖</source>
        <comment>No picture of the desktop.</comment>
        <translation>the screenshot was not allowed; allow deskcar screenshots in the desktop's privacy settings</translation>
    </message>
    <message>
        <source>螢幕截圖入口無法擷取畫面</source>
        <comment>No picture of the desktop.</comment>
        <translation>the screenshot portal could not take the screenshot</translation>
    </message>
    <message>
        <source>螢幕截圖入口沒有及時回應；請重新啟動桌面的入口服務</source>
        <comment>No picture of the desktop.</comment>
        <translation>the screenshot portal did not answer in time; restart the desktop's portal</translation>
    </message>
    <message>
        <source>無法讀取螢幕截圖入口給的圖片</source>
        <comment>No picture of the desktop.</comment>
        <translation>the screenshot portal's picture could not be read</translation>
    </message>
    <message>
        <source>螢幕截圖入口沒有給出任何圖片</source>
        <comment>No picture of the desktop.</comment>
        <translation>the screenshot portal gave no picture</translation>
    </message>
    <message>
        <source>沒有任何螢幕顯示畫面中從 %1,%2 到 %3,%4 的部分</source>
        <comment>No picture of the desktop: no monitor lies under that part of the pane; %1,%2 and %3,%4 are its top-left and bottom-right corners.</comment>
        <translation>no monitor shows the pane from %1,%2 to %3,%4</translation>
    </message>
    <message>
        <source>系統拒絕建立視窗（錯誤 %1）</source>
        <comment>The program cannot show itself; %1 is the system's error number.</comment>
        <translation>the system refused to create a window (error %1)</translation>
    </message>
    <message>
        <source>系統拒絕建立控制項（錯誤 %1）</source>
        <comment>The program cannot show itself; %1 is the system's error number.</comment>
        <translation>the system refused to create a control (error %1)</translation>
    </message>
    <message>
        <source>用手機掃描這個代碼，或在手機的瀏覽器中開啟：</source>
        <comment>On the pane under the keypad page's code, above its address.</comment>
        <translation>Scan the code with your phone, or open in its browser:</translation>
    </message>
    <message>
        <source>%1 正在使用按鍵。</source>
        <comment>On the pane once a smartphone drives; %1 names the device, e.g. "Android phone 192.168.1.23".</comment>
        <translation>%1 holds the keypad.</translation>
    </message>
    <message>
        <source>無法提供按鍵網頁：%1</source>
        <comment>The keypad page could not listen; %1 is the system's own words.</comment>
        <translation>The keypad page cannot be served: %1</translation>
    </message>
    <message>
        <source>用法：deskcar [-h | --help | --version]
</source>
        <comment>The command line's first line, on --help and after a wrong argument.</comment>
        <translation>Usage: deskcar [-h | --help | --version]
</translation>
    </message>
    <message>
        <source>
把你的桌面畫面凍結在一個 1280x1024 的視窗裡，讓一台小車在上面行駛，
由手機的按鍵透過序列連線操控。在選擇器中選擇手機的通訊埠，然後按
「Go !!」；按「Exit」、Esc 或 Ctrl+Q 結束。手邊沒有手機：在 deskcar
之後啟動虛擬手機 deskcar-phone。

  -h, --help  顯示這份說明並結束
  --version   顯示版本並結束
</source>
        <comment>--help, after the usage line; lines of at most 80 columns.</comment>
        <translation>
Freezes a picture of your desktop into a 1280x1024 window and drives a little
car across it, steered from a phone&apos;s keypad over a serial link. Pick the
phone&apos;s port in the selector and press &quot;Go !!&quot;; &quot;Exit&quot;, Esc or Ctrl+Q
end it. No phone at hand: start deskcar-phone, the virtual phone, after it.

  -h, --help  show this help and exit
  --version   show the version and exit
</translation>
    </message>
    <message>
        <source>deskcar：無法理解的引數「%1」
</source>
        <comment>On standard error, before the usage line; %1 is the argument.</comment>
        <translation>deskcar: unexpected argument &apos;%1&apos;
</translation>
    </message>
</context>
</TS>
