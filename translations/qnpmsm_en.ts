<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>AllStop</name>
    <message>
        <source>卡%1</source>
        <translation>card %1</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>全部停止：停止命令已发往%1</source>
        <translation>Stop all: stop sent to %1</translation>
    </message>
    <message>
        <source>（没有可用的链路，请检查连接）</source>
        <translation> (no link available, check the connection)</translation>
    </message>
    <message>
        <source>全部停止：%1 未能送达%2</source>
        <translation>Stop all: %1 not reached%2</translation>
    </message>
    <message>
        <source>全部停止：停止命令已发往%1；%2 未能送达%3</source>
        <translation>Stop all: stop sent to %1; %2 not reached%3</translation>
    </message>
</context>
<context>
    <name>CardCommands</name>
    <message>
        <source>命令发送失败！</source>
        <translation>Command not sent!</translation>
    </message>
    <message>
        <source>没有数据修改！</source>
        <translation>No changes to send!</translation>
    </message>
    <message>
        <source>数据修改命令发送失败！</source>
        <translation>Sending the changes failed!</translation>
    </message>
    <message>
        <source>参数修改</source>
        <translation>the parameter changes</translation>
    </message>
    <message>
        <source>读取命令</source>
        <translation>the read request</translation>
    </message>
    <message>
        <source>恢复默认命令</source>
        <translation>the restore-defaults command</translation>
    </message>
    <message>
        <source>启动命令</source>
        <translation>the start command</translation>
    </message>
    <message>
        <source>停止命令</source>
        <translation>the stop command</translation>
    </message>
    <message>
        <source>卡%1的参数尚未从卡读出，没有发送任何参数。
%2</source>
        <translation>Card %1&apos;s parameters have not been read from the card; nothing was sent.
%2</translation>
    </message>
    <message>
        <source>
仍要发送吗？</source>
        <translation>
Send anyway?</translation>
    </message>
    <message>
        <source>卡%1 数据修改命令已发送</source>
        <translation>Card %1: changes sent</translation>
    </message>
    <message>
        <source>卡%1：命令将删除修改的所有参数，恢复默认值！确定吗？</source>
        <translation>Card %1: this deletes all changed parameters and restores the defaults! Are you sure?</translation>
    </message>
</context>
<context>
    <name>CurrentLog</name>
    <message>
        <source>数据库文件只读</source>
        <translation>the database file is read-only</translation>
    </message>
    <message>
        <source>所在文件夹只读</source>
        <translation>its folder is read-only</translation>
    </message>
    <message>
        <source>修改未保存：%1</source>
        <translation>Change not saved: %1</translation>
    </message>
    <message>
        <source>数据库未打开</source>
        <translation>database not open</translation>
    </message>
    <message>
        <source>数据库文件不存在，无法建立：%1</source>
        <translation>The database file does not exist and cannot be created: %1</translation>
    </message>
    <message>
        <source>检查数据库期间暂存的记录过多</source>
        <translation>too many rows held while the database was being checked</translation>
    </message>
    <message>
        <source>读取记录失败：%1</source>
        <translation>Reading the log failed: %1</translation>
    </message>
    <message>
        <source>有损坏的记录无法读出，只显示能读出的 %1 行</source>
        <translation>Damaged rows cannot be read; showing the %1 rows that can</translation>
    </message>
    <message>
        <source>删除未完成：%1</source>
        <translation>Delete not completed: %1</translation>
    </message>
    <message>
        <source>正在检查记录数据库，请稍后再试</source>
        <translation>The log database is being checked, try again shortly</translation>
    </message>
    <message>
        <source>记录数据库不可用：%1</source>
        <translation>Log database unavailable: %1</translation>
    </message>
    <message>
        <source>正在检查记录数据库……</source>
        <translation>Checking the log database...</translation>
    </message>
    <message>
        <source>记录数据库已损坏，不再写入记录（%1）</source>
        <translation>Log database damaged, no more rows written (%1)</translation>
    </message>
    <message>
        <source>记录数据库只能查看，不能记录电流：%1</source>
        <translation>Log database is view-only, currents not logged: %1</translation>
    </message>
    <message>
        <source>写入记录失败：%1</source>
        <translation>Writing the log failed: %1</translation>
    </message>
    <message>
        <source>已恢复写入记录，中断期间有 %1 行未写入</source>
        <translation>Logging resumed; %1 rows not written during the break</translation>
    </message>
    <message>
        <source>本次运行共有 %1 行未写入</source>
        <translation>%1 rows not written in this run</translation>
    </message>
    <message>
        <source>；</source>
        <translation>; </translation>
    </message>
    <message>
        <source>磁盘已满（%1）</source>
        <translation>the disk is full (%1)</translation>
    </message>
    <message>
        <source>暂存的记录已达 %1 行，写入跟不上，多出的记录被丢弃</source>
        <translation>%1 rows are already waiting and writing cannot keep up: further rows are dropped</translation>
    </message>
    <message>
        <source>已暂存 %1 行，可写入时补写</source>
        <translation>%1 rows kept, to be written once the file can be written</translation>
    </message>
    <message>
        <source>已恢复写入记录，中断期间暂存的 %1 行已补写</source>
        <translation>Writing rows again; the %1 rows kept during the break have been written</translation>
    </message>
    <message>
        <source>数据库不可用期间暂存的记录已达 %1 行，多出的记录被丢弃</source>
        <translation>%1 rows kept while the database was unavailable; further rows are dropped</translation>
    </message>
</context>
<context>
    <name>CurvePage</name>
    <message>
        <source>卡：</source>
        <translation>Cards:</translation>
    </message>
    <message>
        <source>卡%1</source>
        <translation>Card %1</translation>
    </message>
    <message>
        <source>变量：</source>
        <translation>Values:</translation>
    </message>
    <message>
        <source>时间窗口</source>
        <translation>Window</translation>
    </message>
    <message>
        <source>10 秒</source>
        <translation>10 s</translation>
    </message>
    <message>
        <source>60 秒</source>
        <translation>60 s</translation>
    </message>
    <message>
        <source>10 分钟</source>
        <translation>10 min</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>保存图片</source>
        <translation>Save image</translation>
    </message>
    <message>
        <source>导出CSV</source>
        <translation>Export CSV</translation>
    </message>
    <message>
        <source>时间 (s)</source>
        <translation>Time (s)</translation>
    </message>
    <message>
        <source>电流 A / 电压 V</source>
        <translation>Current A / Voltage V</translation>
    </message>
    <message>
        <source>转速 R/M</source>
        <translation>Speed R/M</translation>
    </message>
    <message>
        <source>温度 C</source>
        <translation>Temperature C</translation>
    </message>
    <message>
        <source>继续</source>
        <translation>Resume</translation>
    </message>
</context>
<context>
    <name>ExportFile</name>
    <message>
        <source>导出CSV</source>
        <translation>Export CSV</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>保存图片</source>
        <translation>Save image</translation>
    </message>
    <message>
        <source>PNG 图片 (*.png)</source>
        <translation>PNG images (*.png)</translation>
    </message>
    <message>
        <source>%1失败：%2
%3</source>
        <translation>%1 failed: %2
%3</translation>
    </message>
</context>
<context>
    <name>Grids</name>
    <message>
        <source>序号</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>变量</source>
        <translation>Variable</translation>
    </message>
    <message>
        <source>参数</source>
        <translation>Parameter</translation>
    </message>
    <message>
        <source>值</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>单位</source>
        <translation>Unit</translation>
    </message>
</context>
<context>
    <name>LogPage</name>
    <message>
        <source>确定要删除当前这一行记录吗？</source>
        <translation>Delete the selected row?</translation>
    </message>
</context>
<context>
    <name>LogStore</name>
    <message>
        <source>数据库文件被其他程序锁定</source>
        <translation>the database file is locked by another program</translation>
    </message>
    <message>
        <source>数据库文件已损坏或不是数据库</source>
        <translation>the database file is damaged or not a database</translation>
    </message>
    <message>
        <source>无法打开数据库文件</source>
        <translation>cannot open the database file</translation>
    </message>
    <message>
        <source>数据库文件不能写入</source>
        <translation>the database file cannot be written</translation>
    </message>
    <message>
        <source>磁盘已满</source>
        <translation>disk full</translation>
    </message>
    <message>
        <source>读写数据库文件出错</source>
        <translation>error reading or writing the database file</translation>
    </message>
    <message>
        <source>数据库中的表 qncur 不合用</source>
        <translation>the table qncur in the database is not usable</translation>
    </message>
    <message>
        <source>数据库出错</source>
        <translation>database error</translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>数据库未打开</source>
        <translation>database not open</translation>
    </message>
    <message>
        <source>数据库只能读取，不能写入</source>
        <translation>the database can be read but not written</translation>
    </message>
    <message>
        <source>数据库设置无效</source>
        <translation>database settings not accepted</translation>
    </message>
    <message>
        <source>缺少 SQLite 数据库驱动</source>
        <translation>SQLite database driver missing</translation>
    </message>
    <message>
        <source>数据库文件属于其他程序（没有表 qncur），未作任何改动</source>
        <translation>the database file belongs to another program (no table qncur); nothing was changed</translation>
    </message>
    <message>
        <source>数据库中的表 qncur 不合用（qncur 不是表），未作任何改动</source>
        <translation>the table qncur in the database cannot be used (qncur is not a table); nothing was changed</translation>
    </message>
    <message>
        <source>数据库文件由较新版本的程序建立（格式 %1），本程序只能查看</source>
        <translation>the database file was made by a later version of the program (format %1); this one can only show it</translation>
    </message>
    <message>
        <source>数据库中的表 qncur 不合用（列 %1 不能为空，本程序不填写它），未作任何改动</source>
        <translation>the table qncur in the database cannot be used (column %1 must not be empty and this program does not fill it); nothing was changed</translation>
    </message>
</context>
<context>
    <name>LogTableModel</name>
    <message>
        <source>序号</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>卡编号</source>
        <translation>Card</translation>
    </message>
    <message>
        <source>转速</source>
        <translation>Speed</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
</context>
<context>
    <name>MotorPanel</name>
    <message>
        <source>命令发送失败！</source>
        <translation>Command not sent!</translation>
    </message>
    <message>
        <source>设定值</source>
        <translation>the set-point</translation>
    </message>
    <message>
        <source>输出状态命令</source>
        <translation>the output-state command</translation>
    </message>
    <message>
        <source>启动命令</source>
        <translation>the start command</translation>
    </message>
    <message>
        <source>停止命令</source>
        <translation>the stop command</translation>
    </message>
    <message>
        <source>卡%1 已发送：%2 %3</source>
        <translation>Card %1 sent: %2 %3</translation>
    </message>
    <message>
        <source>卡%1 上次报告的控制模式是 %2。
要切换到 %3 并发送控制参数 %4 吗？</source>
        <translation>Card %1 last reported control mode %2.
Switch to %3 and send the setpoint %4?</translation>
    </message>
    <message>
        <source>卡%1 的控制模式尚未读出。
要以 %2 发送控制参数 %3 吗？</source>
        <translation>Card %1&apos;s control mode has not been read.
Send the setpoint %3 in %2?</translation>
    </message>
    <message>
        <source>卡%1 已发送：输出状态 %2</source>
        <translation>Card %1 sent: output state %2</translation>
    </message>
    <message>
        <source>卡%1：输出状态 %2 将打开输出。确定发送吗？</source>
        <translation>Card %1: output state %2 switches the output on. Send it?</translation>
    </message>
    <message>
        <source>卡%1 停止命令已发送</source>
        <translation>Card %1: stop sent</translation>
    </message>
</context>
<context>
    <name>NotSent</name>
    <message>
        <source>未选择链路：卡%1 %2未发送（请在“软件设置”中选择串口或网络）</source>
        <translation>No link selected: %2 for card %1 not sent (choose the serial port or the network on Settings)</translation>
    </message>
    <message>
        <source>发送队列繁忙：卡%1 %2未在 1 秒内发出，已取消</source>
        <translation>Send queue busy: %2 for card %1 not sent within 1 s, dropped</translation>
    </message>
    <message>
        <source>链路未连接：卡%1 %2未发送</source>
        <translation>Link not connected: %2 for card %1 not sent</translation>
    </message>
    <message>
        <source>卡%1 的%2未发出：随后的停止命令优先</source>
        <translation>%2 for card %1 not sent: the stop after it comes first</translation>
    </message>
    <message>
        <source>链路不可用：卡%1 %2未发送</source>
        <translation>Link unavailable: %2 for card %1 not sent</translation>
    </message>
</context>
<context>
    <name>ParameterSets</name>
    <message>
        <source>卡%1 在 %2 秒内没有应答</source>
        <translation>Card %1 did not answer within %2 s</translation>
    </message>
    <message>
        <source>卡%1 在 %2 秒内只送回 %3/%4 组参数</source>
        <translation>Card %1 sent only %3/%4 parameter groups within %2 s</translation>
    </message>
    <message>
        <source>卡%1 有 %2 个未发送的修改。保存前要先从卡中读取全部参数，表格中的这些修改会被卡中的值替换。继续吗？</source>
        <translation>Card %1 has %2 changes not sent. Saving first reads all parameters from the card, and these changes in the grid are replaced by the card&apos;s values. Continue?</translation>
    </message>
    <message>
        <source>保存参数</source>
        <translation>Save set</translation>
    </message>
    <message>
        <source>参数文件 (*.qnp)</source>
        <translation>Parameter files (*.qnp)</translation>
    </message>
    <message>
        <source>正在读取卡%1的全部参数……</source>
        <translation>Reading all parameters of card %1...</translation>
    </message>
    <message>
        <source>未保存：%1</source>
        <translation>Not saved: %1</translation>
    </message>
    <message>
        <source>保存参数失败：%1
%2</source>
        <translation>Saving the parameters failed: %1
%2</translation>
    </message>
    <message>
        <source>已保存：%1</source>
        <translation>Saved: %1</translation>
    </message>
    <message>
        <source>载入参数</source>
        <translation>Load set</translation>
    </message>
    <message>
        <source>参数文件 (*.qnp);;所有文件 (*)</source>
        <translation>Parameter files (*.qnp);;All files (*)</translation>
    </message>
    <message>
        <source>未载入：无法读取 %1</source>
        <translation>Not loaded: cannot read %1</translation>
    </message>
    <message>
        <source>载入参数失败：无法读取文件（%1）
%2</source>
        <translation>Loading the parameters failed: cannot read the file (%1)
%2</translation>
    </message>
    <message>
        <source>未载入 %1：文件有 %2 处错误</source>
        <translation>%1 not loaded: %2 errors in the file</translation>
    </message>
    <message>
        <source>参数文件有错误，没有载入任何参数：
%1

%2</source>
        <translation>The parameter file has errors; no parameter was loaded:
%1

%2</translation>
    </message>
    <message>
        <source>文件来自卡%1，确定载入到卡%2吗？</source>
        <translation>The file comes from card %1. Load it into card %2?</translation>
    </message>
    <message>
        <source>未载入：文件来自卡%1</source>
        <translation>Not loaded: the file comes from card %1</translation>
    </message>
    <message>
        <source>已载入 %1：%2 个参数待发送</source>
        <translation>Loaded %1: %2 parameters to send</translation>
    </message>
    <message>
        <source>已载入 %1：与卡中相同，没有待发送的修改</source>
        <translation>Loaded %1: same as the card, nothing to send</translation>
    </message>
    <message>
        <source>；文件缺 %1 个参数</source>
        <translation>; %1 parameters missing from the file</translation>
    </message>
    <message>
        <source>%1
文件中没有：%2</source>
        <translation>%1
Not in the file: %2</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>已载入，但文件中没有以下参数，表格中保持原样：
%1</source>
        <translation>Loaded, but the file lacks these parameters; they stay as they are in the grid:
%1</translation>
    </message>
    <message>
        <source>正在校验：读取卡%1的全部参数……</source>
        <translation>Verifying: reading all parameters of card %1...</translation>
    </message>
    <message>
        <source>已校验：卡中为 %1</source>
        <translation>Verified: the card has %1</translation>
    </message>
    <message>
        <source>已发送：%1
卡中为：%2</source>
        <translation>Sent: %1
The card has: %2</translation>
    </message>
    <message>
        <source>%1：已发送 %2，卡中为 %3</source>
        <translation>%1: sent %2, the card has %3</translation>
    </message>
    <message>
        <source>校验通过：%1 个参数与卡一致</source>
        <translation>Verified: %1 parameters match the card</translation>
    </message>
    <message>
        <source>校验未通过：%1 个参数与卡不一致（共 %2 个）</source>
        <translation>Verify failed: %1 of %2 parameters differ from the card</translation>
    </message>
    <message>
        <source>读取命令未能发出</source>
        <translation>the read command could not be sent</translation>
    </message>
    <message>
        <source>参数未保存：%1，没有写文件。
%2</source>
        <translation>Parameters not saved: %1; no file written.
%2</translation>
    </message>
    <message>
        <source>校验失败：%1</source>
        <translation>Verify failed: %1</translation>
    </message>
    <message>
        <source>无法确认卡中的参数与发送的一致</source>
        <translation>Cannot confirm that the card holds what was sent</translation>
    </message>
    <message>
        <source>未发送；卡中为 %1</source>
        <translation>Not sent; the card has %1</translation>
    </message>
    <message>
        <source>未载入 %1：文件缺 %2 个参数，卡%3的参数尚未读出</source>
        <translation>%1 not loaded: the file lacks %2 parameters and card %3&apos;s parameters have not been read</translation>
    </message>
    <message>
        <source>文件缺 %1 个参数，没有载入任何参数。
%2，再载入。</source>
        <translation>The file lacks %1 parameters; nothing was loaded.
%2, then load again.</translation>
    </message>
    <message>
        <source>
仍要载入吗？</source>
        <translation>
Load anyway?</translation>
    </message>
    <message>
        <source>未载入 %1：有超出建议范围的值</source>
        <translation>%1 not loaded: values outside their recommended ranges</translation>
    </message>
    <message>
        <source>请先点“刷新全部”读出卡%1的参数</source>
        <translation>Click “Read all” first to read card %1&apos;s parameters</translation>
    </message>
    <message>
        <source>参数尚未从卡读出</source>
        <translation>Parameters not yet read from the card</translation>
    </message>
</context>
<context>
    <name>Recorder</name>
    <message>
        <source>无法建立文件夹 %1</source>
        <translation>Cannot create the folder %1</translation>
    </message>
    <message>
        <source>无法建立录制文件 %1：%2</source>
        <translation>Cannot create the recording file %1: %2</translation>
    </message>
    <message>
        <source>录制文件无法写入：%1</source>
        <translation>The recording file cannot be written: %1</translation>
    </message>
    <message>
        <source>录制文件 %1 未能写完：%2</source>
        <translation>The recording file %1 could not be finished: %2</translation>
    </message>
</context>
<context>
    <name>Recording</name>
    <message>
        <source>应有 5 个字段，实有 %1 个</source>
        <translation>5 fields expected, %1 found</translation>
    </message>
    <message>
        <source>时间无法识别</source>
        <translation>the time cannot be read</translation>
    </message>
    <message>
        <source>毫秒偏移无法识别</source>
        <translation>the ms offset cannot be read</translation>
    </message>
    <message>
        <source>方向应为 rx 或 tx</source>
        <translation>the direction must be rx or tx</translation>
    </message>
    <message>
        <source>链路应为 tcp 或 serial</source>
        <translation>the link must be tcp or serial</translation>
    </message>
    <message>
        <source>帧应为 16 位十六进制数</source>
        <translation>the frame must be 16 hex digits</translation>
    </message>
    <message>
        <source>不是本程序的录制文件（第 1 行应为 %1）</source>
        <translation>Not a recording of this program (line 1 must be %1)</translation>
    </message>
    <message>
        <source>文件不完整：第 1 行被截断</source>
        <translation>The file is incomplete: line 1 is cut off</translation>
    </message>
    <message>
        <source>文件第 1 行损坏：无法识别格式版本</source>
        <translation>Line 1 of the file is damaged: the format version cannot be read</translation>
    </message>
    <message>
        <source>文件格式版本 %1 比本程序能读的版本 %2 新，请用新版程序打开</source>
        <translation>The file is format version %1, newer than the version %2 this program reads; open it with a newer program</translation>
    </message>
    <message>
        <source>文件不完整：第 %1 行被截断</source>
        <translation>The file is incomplete: line %1 is cut off</translation>
    </message>
    <message>
        <source>文件第 %1 行损坏：结束行之后还有内容</source>
        <translation>Line %1 of the file is damaged: there is more after the end line</translation>
    </message>
    <message>
        <source>文件第 %1 行损坏：结束行无法识别</source>
        <translation>Line %1 of the file is damaged: the end line cannot be read</translation>
    </message>
    <message>
        <source>文件损坏：结束行记有 %1 帧，实有 %2 帧</source>
        <translation>The file is damaged: the end line says %1 frames, it holds %2</translation>
    </message>
    <message>
        <source>文件第 %1 行损坏：文件头应为“# 名称: 值”</source>
        <translation>Line %1 of the file is damaged: header lines must read “# name: value”</translation>
    </message>
    <message>
        <source>文件第 %1 行损坏：卡号无法识别</source>
        <translation>Line %1 of the file is damaged: the card number cannot be read</translation>
    </message>
    <message>
        <source>文件第 %1 行损坏：%2</source>
        <translation>Line %1 of the file is damaged: %2</translation>
    </message>
    <message>
        <source>文件第 %1 行损坏：毫秒偏移比上一行小</source>
        <translation>Line %1 of the file is damaged: its ms offset is less than the line before</translation>
    </message>
    <message>
        <source>文件不完整：没有字段行（%1）</source>
        <translation>The file is incomplete: no column line (%1)</translation>
    </message>
    <message>
        <source>无法打开文件 %1：%2</source>
        <translation>Cannot open the file %1: %2</translation>
    </message>
    <message>
        <source>无法读取文件 %1：%2</source>
        <translation>Cannot read the file %1: %2</translation>
    </message>
</context>
<context>
    <name>Report</name>
    <message>
        <source>卡%1的参数尚未从卡读出，不能生成报告。请先刷新全部</source>
        <translation>The parameters of card %1 have not been read from the card, so no report can be made. Please use Read all first</translation>
    </message>
    <message>
        <source>卡%1调试报告-%2.pdf</source>
        <translation>card%1-commissioning-report-%2.pdf</translation>
    </message>
</context>
<context>
    <name>ReportPdf</name>
    <message>
        <source>本次未收到</source>
        <translation>Not received in this run</translation>
    </message>
    <message>
        <source>%1 秒</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>写入后已校验 %1</source>
        <translation>Verified after writing %1</translation>
    </message>
    <message>
        <source>写入后校验不一致</source>
        <translation>Differs after writing</translation>
    </message>
    <message>
        <source>已读出</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>来自文件 %1</source>
        <translation>From file %1</translation>
    </message>
    <message>
        <source>现在</source>
        <translation>now</translation>
    </message>
    <message>
        <source>-%1 秒</source>
        <translation>-%1 s</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>卡%1 调试报告</source>
        <translation>Card %1 commissioning report</translation>
    </message>
    <message>
        <source>程序</source>
        <translation>Program</translation>
    </message>
    <message>
        <source>日期时间</source>
        <translation>Date and time</translation>
    </message>
    <message>
        <source>连接</source>
        <translation>Link</translation>
    </message>
    <message>
        <source>卡</source>
        <translation>Card</translation>
    </message>
    <message>
        <source>卡%1</source>
        <translation>Card %1</translation>
    </message>
    <message>
        <source>卡编号（卡报告）</source>
        <translation>Card number (as reported)</translation>
    </message>
    <message>
        <source>版本（卡报告）</source>
        <translation>Version (as reported)</translation>
    </message>
    <message>
        <source>操作人员</source>
        <translation>Operator</translation>
    </message>
    <message>
        <source>设备或现场</source>
        <translation>Machine or site</translation>
    </message>
    <message>
        <source>备注</source>
        <translation>Notes</translation>
    </message>
    <message>
        <source>参数（从卡读出）</source>
        <translation>Parameters (read from the card)</translation>
    </message>
    <message>
        <source>参数</source>
        <translation>Parameter</translation>
    </message>
    <message>
        <source>值</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>单位</source>
        <translation>Unit</translation>
    </message>
    <message>
        <source>建议范围</source>
        <translation>Stated range</translation>
    </message>
    <message>
        <source>读出时间</source>
        <translation>Read at</translation>
    </message>
    <message>
        <source>来源</source>
        <translation>Origin</translation>
    </message>
    <message>
        <source>（超出范围）</source>
        <translation>(out of range)</translation>
    </message>
    <message>
        <source>参数文件 %1 的 SHA-256：%2</source>
        <translation>SHA-256 of parameter file %1: %2</translation>
    </message>
    <message>
        <source>%1 个参数超出单位栏所写的建议范围</source>
        <translation>%1 parameter(s) outside the range stated in the unit column</translation>
    </message>
    <message>
        <source>实时数据</source>
        <translation>Live data</translation>
    </message>
    <message>
        <source>变量</source>
        <translation>Variable</translation>
    </message>
    <message>
        <source>数据时长</source>
        <translation>Age</translation>
    </message>
    <message>
        <source>本次运行中的故障</source>
        <translation>Faults in this run</translation>
    </message>
    <message>
        <source>本次运行中没有故障</source>
        <translation>No faults in this run</translation>
    </message>
    <message>
        <source>链路断开</source>
        <translation>Link drops</translation>
    </message>
    <message>
        <source>本次运行中链路没有断开</source>
        <translation>The link did not drop in this run</translation>
    </message>
    <message>
        <source>曲线</source>
        <translation>Curves</translation>
    </message>
    <message>
        <source>本次运行没有曲线</source>
        <translation>No curves in this run</translation>
    </message>
    <message>
        <source>最近 %1 秒；左轴电流 (A)，右轴转速 (R/M)</source>
        <translation>Last %1 s; currents (A) on the left axis, speed (R/M) on the right</translation>
    </message>
    <message>
        <source>%1 个点</source>
        <translation>%1 points</translation>
    </message>
    <message>
        <source>卡%1 · %2</source>
        <translation>Card %1 · %2</translation>
    </message>
    <message>
        <source>第 %1 页，共 %2 页</source>
        <translation>Page %1 of %2</translation>
    </message>
</context>
<context>
    <name>SaveWhole</name>
    <message>
        <source>文件夹不存在</source>
        <translation>the folder does not exist</translation>
    </message>
    <message>
        <source>文件只读或被其他程序占用</source>
        <translation>the file is read-only or in use by another program</translation>
    </message>
    <message>
        <source>没有写入该文件夹的权限</source>
        <translation>no permission to write to the folder</translation>
    </message>
    <message>
        <source>无法创建文件</source>
        <translation>cannot create the file</translation>
    </message>
    <message>
        <source>磁盘已满</source>
        <translation>disk full</translation>
    </message>
    <message>
        <source>磁盘配额已用完</source>
        <translation>disk quota exceeded</translation>
    </message>
    <message>
        <source>文件超过系统允许的大小</source>
        <translation>the file exceeds the size the system allows</translation>
    </message>
    <message>
        <source>磁盘只读</source>
        <translation>the disk is read-only</translation>
    </message>
    <message>
        <source>磁盘读写出错</source>
        <translation>disk read/write error</translation>
    </message>
    <message>
        <source>写入出错，磁盘可能已满</source>
        <translation>write error, the disk may be full</translation>
    </message>
    <message>
        <source>没有文件名</source>
        <translation>no file name</translation>
    </message>
    <message>
        <source>该名称是一个文件夹</source>
        <translation>the name is a folder</translation>
    </message>
    <message>
        <source>文件只读</source>
        <translation>the file is read-only</translation>
    </message>
    <message>
        <source>无法替换原文件，原文件未改动</source>
        <translation>cannot replace the file; the file is unchanged</translation>
    </message>
    <message>
        <source>无法生成文件内容</source>
        <translation>cannot make the file&apos;s content</translation>
    </message>
</context>
<context>
    <name>SettingsFile</name>
    <message>
        <source>“串口”</source>
        <translation>&quot;Port&quot;</translation>
    </message>
    <message>
        <source>“波特率”</source>
        <translation>&quot;Baud rate&quot;</translation>
    </message>
    <message>
        <source>“设备IP地址”</source>
        <translation>&quot;Device IP&quot;</translation>
    </message>
    <message>
        <source>“设备端口”</source>
        <translation>&quot;Device port&quot;</translation>
    </message>
    <message>
        <source>无法读取原设置文件</source>
        <translation>cannot read the settings file</translation>
    </message>
    <message>
        <source>设置未保存：%1，原设置文件未改动（%2）</source>
        <translation>Settings not saved: %1; the settings file is unchanged (%2)</translation>
    </message>
    <message>
        <source>%1含有设置文件无法保存的字符，未保存，文件中保留原来的值</source>
        <translation>%1 has characters the settings file cannot hold; not saved, the file keeps the old value</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>设置文件中 %1=%2 不是数字，按 %3 处理</source>
        <translation>%1=%2 in the settings file is not a number; %3 is used</translation>
    </message>
    <message>
        <source>设置文件中的设备端口“%1”不是 1 到 65535 的数字，无法连接；请改为正确的端口（默认 2000）</source>
        <translation>the device port &quot;%1&quot; in the settings file is not a number from 1 to 65535, so no connection can be made; enter the right port (default 2000)</translation>
    </message>
</context>
<context>
    <name>Tmainfrm</name>
    <message>
        <source>设置文件：%1</source>
        <translation>Settings file: %1</translation>
    </message>
    <message>
        <source>电流记录文件：%1</source>
        <translation>Current log file: %1</translation>
    </message>
    <message>
        <source>串口打开</source>
        <translation>Port open</translation>
    </message>
    <message>
        <source>串口未打开</source>
        <translation>Port closed</translation>
    </message>
    <message>
        <source>网络已经连接</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>设备未连接</source>
        <translation>Not connected</translation>
    </message>
    <message>
        <source>计算出错！</source>
        <translation>Calculation failed!</translation>
    </message>
    <message>
        <source>自动刷新：卡%1 的请求未能发出（链路不可用）</source>
        <translation>Auto read: request to card %1 not sent (link unavailable)</translation>
    </message>
    <message>
        <source>自动刷新已停止：链路断开</source>
        <translation>Auto read stopped: link down</translation>
    </message>
    <message>
        <source>实时数据</source>
        <translation>Live data</translation>
    </message>
    <message>
        <source>自动刷新</source>
        <translation>Auto read</translation>
    </message>
    <message>
        <source>启动电机</source>
        <translation>Start motor</translation>
    </message>
    <message>
        <source>停止电机</source>
        <translation>Stop motor</translation>
    </message>
    <message>
        <source>刷新实时</source>
        <translation>Read live</translation>
    </message>
    <message>
        <source>保存电流</source>
        <translation>Log current</translation>
    </message>
    <message>
        <source>刷新方式</source>
        <translation>Reading</translation>
    </message>
    <message>
        <source>标准</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>快速</source>
        <translation>Fast</translation>
    </message>
    <message>
        <source>空载当心飞车！！</source>
        <translation>No load: beware of runaway!!</translation>
    </message>
    <message>
        <source>刷新全部</source>
        <translation>Read all</translation>
    </message>
    <message>
        <source>发送修改</source>
        <translation>Send changes</translation>
    </message>
    <message>
        <source>恢复默认</source>
        <translation>Defaults</translation>
    </message>
    <message>
        <source>保存参数</source>
        <translation>Save set</translation>
    </message>
    <message>
        <source>载入参数</source>
        <translation>Load set</translation>
    </message>
    <message>
        <source>特别注意：错误的参数设置可能造成损坏和事故！</source>
        <translation>Caution: wrong settings can cause damage!</translation>
    </message>
    <message>
        <source>（先读取当前值再修改）</source>
        <translation>(Read the values before editing)</translation>
    </message>
    <message>
        <source>（参数修改立即起作用并会保存）</source>
        <translation>(Changes act at once and are stored)</translation>
    </message>
    <message>
        <source>（恢复默认需重新上电）</source>
        <translation>(Defaults need a power cycle)</translation>
    </message>
    <message>
        <source>故障代码：</source>
        <translation>Fault codes:</translation>
    </message>
    <message>
        <source>0  正常     1 旋变故障    2 U相过流保护     3 V相过流保护     4  W相过流保护      </source>
        <translation>0 normal    1 resolver fault    2 U-phase overcurrent    3 V-phase overcurrent    4 W-phase overcurrent</translation>
    </message>
    <message>
        <source>5 母线电流过流保护        6 硬件保护        7  温度保护       16 母线电压过低    17 母线电压过高</source>
        <translation>5 bus overcurrent    6 hardware protection    7 overtemperature    16 bus undervoltage    17 bus overvoltage</translation>
    </message>
    <message>
        <source>串口设置</source>
        <translation>Serial port</translation>
    </message>
    <message>
        <source>使用串口CAN通信</source>
        <translation>Use serial CAN</translation>
    </message>
    <message>
        <source>串口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>打开串口</source>
        <translation>Open port</translation>
    </message>
    <message>
        <source>关闭串口</source>
        <translation>Close port</translation>
    </message>
    <message>
        <source>支持CAN通信</source>
        <translation>CAN support</translation>
    </message>
    <message>
        <source>网络设置</source>
        <translation>Network</translation>
    </message>
    <message>
        <source>使用网络通信</source>
        <translation>Use network</translation>
    </message>
    <message>
        <source>设备IP地址</source>
        <translation>Device IP</translation>
    </message>
    <message>
        <source>设备端口</source>
        <translation>Device port</translation>
    </message>
    <message>
        <source>连接设备</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>断开连接</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>PI参数整定</source>
        <translation>PI tuning</translation>
    </message>
    <message>
        <source>电机相电阻</source>
        <translation>Phase resistance</translation>
    </message>
    <message>
        <source>欧姆</source>
        <translation>ohm</translation>
    </message>
    <message>
        <source>电机Q轴电感</source>
        <translation>Q inductance</translation>
    </message>
    <message>
        <source>电机极对数</source>
        <translation>Pole pairs</translation>
    </message>
    <message>
        <source>转子磁链</source>
        <translation>Rotor flux</translation>
    </message>
    <message>
        <source>转动惯量</source>
        <translation>Inertia</translation>
    </message>
    <message>
        <source>电流比例常数</source>
        <translation>Current Kp</translation>
    </message>
    <message>
        <source>电流积分常数</source>
        <translation>Current Ki</translation>
    </message>
    <message>
        <source>速度比例常数</source>
        <translation>Speed Kp</translation>
    </message>
    <message>
        <source>速度积分常数</source>
        <translation>Speed Ki</translation>
    </message>
    <message>
        <source>计算</source>
        <translation>Calculate</translation>
    </message>
    <message>
        <source>第一条</source>
        <translation>First</translation>
    </message>
    <message>
        <source>上一条</source>
        <translation>Previous</translation>
    </message>
    <message>
        <source>下一条</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>最后一条</source>
        <translation>Last</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>显示数据</source>
        <translation>Show data</translation>
    </message>
    <message>
        <source>删除全部</source>
        <translation>Delete all</translation>
    </message>
    <message>
        <source>导出CSV</source>
        <translation>Export CSV</translation>
    </message>
    <message>
        <source>全部停止</source>
        <translation>Stop all</translation>
    </message>
    <message>
        <source>立即向卡1至卡4发送停止命令（F12）</source>
        <translation>Send stop to cards 1 to 4 now (F12)</translation>
    </message>
    <message>
        <source>电机控制</source>
        <translation>Motor control</translation>
    </message>
    <message>
        <source>卡1</source>
        <translation>#1</translation>
    </message>
    <message>
        <source>卡2</source>
        <translation>#2</translation>
    </message>
    <message>
        <source>卡3</source>
        <translation>#3</translation>
    </message>
    <message>
        <source>卡4</source>
        <translation>#4</translation>
    </message>
    <message>
        <source>控制模式</source>
        <translation>Mode</translation>
    </message>
    <message>
        <source>0速度控制</source>
        <translation>0 Speed</translation>
    </message>
    <message>
        <source>1电压控制</source>
        <translation>1 Voltage</translation>
    </message>
    <message>
        <source>2电流控制</source>
        <translation>2 Current</translation>
    </message>
    <message>
        <source>3扭矩控制</source>
        <translation>3 Torque</translation>
    </message>
    <message>
        <source>4VF控制</source>
        <translation>4 V/F</translation>
    </message>
    <message>
        <source>5电角度测试</source>
        <translation>5 Angle test</translation>
    </message>
    <message>
        <source>6设置圈数</source>
        <translation>6 Set turns</translation>
    </message>
    <message>
        <source>控制参数</source>
        <translation>Setpoint</translation>
    </message>
    <message>
        <source>发送参数</source>
        <translation>Send setpoint</translation>
    </message>
    <message>
        <source>（参数不保存）</source>
        <translation>(not stored)</translation>
    </message>
    <message>
        <source>输出电压</source>
        <translation>Output voltage</translation>
    </message>
    <message>
        <source>输出状态</source>
        <translation>Output</translation>
    </message>
    <message>
        <source>发送</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>放开发送命令</source>
        <translation>Send on release</translation>
    </message>
    <message>
        <source>启南旋变电机管理</source>
        <translation>QN Resolver Motor Manager</translation>
    </message>
    <message>
        <source>设备参数</source>
        <translation>Parameters</translation>
    </message>
    <message>
        <source>软件设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>电流记录</source>
        <translation>Current log</translation>
    </message>
    <message>
        <source>实时曲线</source>
        <translation>Live curves</translation>
    </message>
    <message>
        <source>正在连接 %1:%2…</source>
        <translation>Connecting to %1:%2…</translation>
    </message>
    <message>
        <source>接收积压 %1 秒</source>
        <translation>Receive backlog %1 s: the values shown are old</translation>
    </message>
    <message>
        <source>；</source>
        <translation>; </translation>
    </message>
    <message>
        <source>实时数据 卡%1</source>
        <translation>Live data card %1</translation>
    </message>
    <message>
        <source>参数设置 卡%1</source>
        <translation>Parameters card %1</translation>
    </message>
    <message>
        <source>控制模式：0速度控制  1电压控制</source>
        <translation>Control mode: 0 speed  1 voltage</translation>
    </message>
    <message>
        <source>2电流控制  3扭矩控制  4VF控制</source>
        <translation>2 current  3 torque  4 V/F</translation>
    </message>
    <message>
        <source>5电角度测试  6设置圈数</source>
        <translation>5 angle test  6 set turns</translation>
    </message>
    <message>
        <source>尚未选择链路：请在“软件设置”页选择串口后点“打开串口”，或填写网关地址和端口后点“连接设备”</source>
        <translation>No link chosen yet: on &quot;Settings&quot; pick a serial port and click &quot;Open port&quot;, or enter the gateway&apos;s address and port and click &quot;Connect&quot;</translation>
    </message>
    <message>
        <source>无法连接网关 %1:%2：端口应为 1 到 65535 的整数</source>
        <translation>Cannot connect to gateway %1:%2: the port must be a whole number from 1 to 65535</translation>
    </message>
    <message>
        <source>串口 %1，%2 bps</source>
        <translation>Serial %1, %2 bps</translation>
    </message>
    <message>
        <source>网络 %1:%2</source>
        <translation>Network %1:%2</translation>
    </message>
    <message>
        <source>串口关闭</source>
        <translation>Serial port closed</translation>
    </message>
    <message>
        <source>网络连接断开</source>
        <translation>Network connection dropped</translation>
    </message>
    <message>
        <source>生成报告</source>
        <translation>Make report</translation>
    </message>
    <message>
        <source>保存快照</source>
        <translation>Save snapshot</translation>
    </message>
    <message>
        <source>把最近 10 分钟收发的帧和之后 10 秒的帧存为快照（F11）</source>
        <translation>Save the frames of the last 10 minutes and of the next 10 s as a snapshot (F11)</translation>
    </message>
    <message>
        <source>开始录制</source>
        <translation>Start recording</translation>
    </message>
    <message>
        <source>把收发的每一帧写入文件，直到停止录制</source>
        <translation>Write every frame sent and received to a file until recording stops</translation>
    </message>
    <message>
        <source>卡%1 故障：快照将保存到 %2</source>
        <translation>Card %1 fault: a snapshot goes to %2</translation>
    </message>
    <message>
        <source>快照已保存：%1</source>
        <translation>Snapshot saved: %1</translation>
    </message>
    <message>
        <source>快照未能保存（%1）：%2</source>
        <translation>Snapshot not saved (%1): %2</translation>
    </message>
    <message>
        <source>录制已停止，文件无法再写入（%1）：%2</source>
        <translation>Recording stopped, the file cannot be written any more (%1): %2</translation>
    </message>
    <message>
        <source>链路断开：快照将保存到 %1</source>
        <translation>Link dropped: a snapshot goes to %1</translation>
    </message>
    <message>
        <source>快照：再记录 %1 秒后保存到 %2</source>
        <translation>Snapshot: saved to %2 after %1 s more</translation>
    </message>
    <message>
        <source>录制已保存：%1</source>
        <translation>Recording saved: %1</translation>
    </message>
    <message>
        <source>录制未能写完：%1</source>
        <translation>Recording not finished: %1</translation>
    </message>
    <message>
        <source>录制未能开始：%1</source>
        <translation>Recording not started: %1</translation>
    </message>
    <message>
        <source>停止录制</source>
        <translation>Stop recording</translation>
    </message>
    <message>
        <source>正在录制：%1</source>
        <translation>Recording: %1</translation>
    </message>
</context>
<context>
    <name>qn::Catalogue</name>
    <message>
        <source>版本</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>卡编号</source>
        <translation>Card no.</translation>
    </message>
    <message>
        <source>电机极对</source>
        <translation>Motor pole pairs</translation>
    </message>
    <message>
        <source>额定电压</source>
        <translation>Rated voltage</translation>
    </message>
    <message>
        <source>额定电流</source>
        <translation>Rated current</translation>
    </message>
    <message>
        <source>限制电流</source>
        <translation>Current limit</translation>
    </message>
    <message>
        <source>旋变极对</source>
        <translation>Resolver poles</translation>
    </message>
    <message>
        <source>初始角度</source>
        <translation>Initial angle</translation>
    </message>
    <message>
        <source>上电运行</source>
        <translation>Run at power-on</translation>
    </message>
    <message>
        <source>电脑可控</source>
        <translation>PC control</translation>
    </message>
    <message>
        <source>控制模式</source>
        <translation>Control mode</translation>
    </message>
    <message>
        <source>控制参数</source>
        <translation>Setpoint</translation>
    </message>
    <message>
        <source>输出电压</source>
        <translation>Output voltage</translation>
    </message>
    <message>
        <source>限制圈数</source>
        <translation>Turn limit</translation>
    </message>
    <message>
        <source>VF电压</source>
        <translation>V/F voltage</translation>
    </message>
    <message>
        <source>IQ比例常数</source>
        <translation>Iq Kp</translation>
    </message>
    <message>
        <source>IQ积分常数</source>
        <translation>Iq Ki</translation>
    </message>
    <message>
        <source>IQ时间常数</source>
        <translation>Iq time const.</translation>
    </message>
    <message>
        <source>速度比例常数</source>
        <translation>Speed Kp</translation>
    </message>
    <message>
        <source>速度积分常数</source>
        <translation>Speed Ki</translation>
    </message>
    <message>
        <source>速度时间常数</source>
        <translation>Spd time const.</translation>
    </message>
    <message>
        <source>系统状态</source>
        <translation>System state</translation>
    </message>
    <message>
        <source>故障码</source>
        <translation>Fault code</translation>
    </message>
    <message>
        <source>电机状态</source>
        <translation>Motor state</translation>
    </message>
    <message>
        <source>转速</source>
        <translation>Speed</translation>
    </message>
    <message>
        <source>内核温度</source>
        <translation>Core temp.</translation>
    </message>
    <message>
        <source>母线电压</source>
        <translation>Bus voltage</translation>
    </message>
    <message>
        <source>母线电流</source>
        <translation>Bus current</translation>
    </message>
    <message>
        <source>U相电流</source>
        <translation>Phase U current</translation>
    </message>
    <message>
        <source>V相电流</source>
        <translation>Phase V current</translation>
    </message>
    <message>
        <source>相电压</source>
        <translation>Phase voltage</translation>
    </message>
    <message>
        <source>旋变电角</source>
        <translation>Resolver angle</translation>
    </message>
    <message>
        <source>旋变DOSLOT</source>
        <translation>Res. DOS/LOT</translation>
    </message>
    <message>
        <source>Vd电压</source>
        <translation>Vd voltage</translation>
    </message>
    <message>
        <source>Vq电压</source>
        <translation>Vq voltage</translation>
    </message>
    <message>
        <source>扭矩设定</source>
        <translation>Torque setpoint</translation>
    </message>
    <message>
        <source>Id电流</source>
        <translation>Id current</translation>
    </message>
    <message>
        <source>Iq电流</source>
        <translation>Iq current</translation>
    </message>
    <message>
        <source>当前圈数</source>
        <translation>Turns</translation>
    </message>
    <message>
        <source>Iq设置电流</source>
        <translation>Iq setpoint</translation>
    </message>
    <message>
        <source>外部电压</source>
        <translation>Ext. voltage</translation>
    </message>
    <message>
        <source>外部电流</source>
        <translation>Ext. current</translation>
    </message>
</context>
<context>
    <name>qn::CommandLine</name>
    <message>
        <source>启南旋变电机管理：经串口转CAN或网络网关调试和运行最多四张永磁同步电机驱动卡。</source>
        <translation>QN Resolver Motor Manager: commissions and runs up to four PMSM drive cards over a serial-to-CAN port or a network gateway.</translation>
    </message>
    <message>
        <source>用 %1 --help 查看可用的选项。</source>
        <translation>Run %1 --help to see the options.</translation>
    </message>
    <message>
        <source>多余的参数：%1</source>
        <translation>Unexpected arguments: %1</translation>
    </message>
    <message>
        <source>显示这份帮助。</source>
        <translation>Displays this help.</translation>
    </message>
    <message>
        <source>界面语言：%1（不给时按系统的语言）</source>
        <translation>Language of the window: %1 (the system&apos;s language when not given)</translation>
    </message>
    <message>
        <source>，</source>
        <translation>, </translation>
    </message>
    <message>
        <source>没有这种语言：“%1”（--lang 可取 %2）</source>
        <translation>No such language: &quot;%1&quot; (--lang takes %2)</translation>
    </message>
</context>
<context>
    <name>qn::Conversion</name>
    <message>
        <source>%1 到 %2</source>
        <translation>%1 to %2</translation>
    </message>
    <message>
        <source>必须是整数</source>
        <translation>whole numbers only</translation>
    </message>
    <message>
        <source>最多 %1 位小数</source>
        <translation>at most %1 decimals</translation>
    </message>
    <message>
        <source>不是数字（%1，%2）</source>
        <translation>not a number (%1, %2)</translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>超出范围（%1）</source>
        <translation>out of range (%1)</translation>
    </message>
</context>
<context>
    <name>qn::CurveVariables</name>
    <message>
        <source>卡%1 %2</source>
        <translation>Card %1 %2</translation>
    </message>
</context>
<context>
    <name>qn::Dialogs</name>
    <message>
        <source>文件夹</source>
        <translation>Folder</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>File</translation>
    </message>
    <message>
        <source>%1 已存在。
要替换它吗？</source>
        <translation>%1 already exists.
Do you want to replace it?</translation>
    </message>
</context>
<context>
    <name>qn::FaultLegend</name>
    <message>
        <source>正常</source>
        <translation>normal</translation>
    </message>
    <message>
        <source>旋变故障</source>
        <translation>resolver fault</translation>
    </message>
    <message>
        <source>U相过流保护</source>
        <translation>U-phase overcurrent</translation>
    </message>
    <message>
        <source>V相过流保护</source>
        <translation>V-phase overcurrent</translation>
    </message>
    <message>
        <source>W相过流保护</source>
        <translation>W-phase overcurrent</translation>
    </message>
    <message>
        <source>母线电流过流保护</source>
        <translation>bus overcurrent</translation>
    </message>
    <message>
        <source>硬件保护</source>
        <translation>hardware protection</translation>
    </message>
    <message>
        <source>温度保护</source>
        <translation>overtemperature</translation>
    </message>
    <message>
        <source>母线电压过低</source>
        <translation>bus undervoltage</translation>
    </message>
    <message>
        <source>母线电压过高</source>
        <translation>bus overvoltage</translation>
    </message>
    <message>
        <source>未知故障码 %1</source>
        <translation>unknown fault code %1</translation>
    </message>
    <message>
        <source>故障码 %1：%2</source>
        <translation>Fault code %1: %2</translation>
    </message>
</context>
<context>
    <name>qn::LinkError</name>
    <message>
        <source>网关 %1:%2</source>
        <translation>gateway %1:%2</translation>
    </message>
    <message>
        <source>串口 %1</source>
        <translation>serial port %1</translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>设备不存在</source>
        <translation>no such device</translation>
    </message>
    <message>
        <source>权限不足：请把用户加入 dialout 组后重新登录</source>
        <translation>permission denied: add the user to the dialout group and log in again</translation>
    </message>
    <message>
        <source>端口被占用</source>
        <translation>the port is in use by another program</translation>
    </message>
    <message>
        <source>不是串口设备</source>
        <translation>not a serial device</translation>
    </message>
    <message>
        <source>设备已断开</source>
        <translation>the device went away</translation>
    </message>
    <message>
        <source>没有网关地址或端口</source>
        <translation>no gateway address or port</translation>
    </message>
    <message>
        <source>找不到主机</source>
        <translation>host not found</translation>
    </message>
    <message>
        <source>连接被拒绝</source>
        <translation>connection refused</translation>
    </message>
    <message>
        <source>网络不可达</source>
        <translation>network unreachable</translation>
    </message>
    <message>
        <source>超时</source>
        <translation>timed out</translation>
    </message>
    <message>
        <source>网关关闭了连接</source>
        <translation>the gateway closed the connection</translation>
    </message>
    <message>
        <source>系统报告错误</source>
        <translation>the system reported an error</translation>
    </message>
    <message>
        <source>无法连接%1：%2</source>
        <translation>Cannot connect to %1: %2</translation>
    </message>
    <message>
        <source>无法打开%1：%2</source>
        <translation>Cannot open %1: %2</translation>
    </message>
    <message>
        <source>%1 已断开</source>
        <translation>%1 disconnected</translation>
    </message>
    <message>
        <source>%1 已断开：%2</source>
        <translation>%1 disconnected: %2</translation>
    </message>
</context>
<context>
    <name>qn::LinkHealth</name>
    <message>
        <source>链路断开（上次应答 %1 秒前）</source>
        <translation>Link down (last answer %1 s ago)</translation>
    </message>
    <message>
        <source>链路断开（从未应答）</source>
        <translation>Link down (never answered)</translation>
    </message>
    <message>
        <source>无应答（上次应答 %1 秒前）</source>
        <translation>No answer (last answer %1 s ago)</translation>
    </message>
    <message>
        <source>无应答（从未应答）</source>
        <translation>No answer (never answered)</translation>
    </message>
    <message>
        <source>尚未应答</source>
        <translation>No answer yet</translation>
    </message>
    <message>
        <source>上次应答 %1 秒前 · %2 帧/秒</source>
        <translation>Last answer %1 s ago · %2 frames/s</translation>
    </message>
    <message>
        <source>链路断开
%1 秒前应答</source>
        <translation>Link down
heard %1 s ago</translation>
    </message>
    <message>
        <source>链路断开
从未应答</source>
        <translation>Link down
never heard</translation>
    </message>
    <message>
        <source>无应答
%1 秒未应答</source>
        <translation>No answer
silent %1 s</translation>
    </message>
    <message>
        <source>无应答
从未应答</source>
        <translation>No answer
never heard</translation>
    </message>
    <message>
        <source>%1 秒前应答
%2 帧/秒</source>
        <translation>heard %1 s ago
%2 frames/s</translation>
    </message>
</context>
<context>
    <name>qn::ParameterScan</name>
    <message>
        <source>超出范围（%1）</source>
        <translation>out of range (%1)</translation>
    </message>
    <message>
        <source>超出范围（控制模式同时改为 %1，范围为 %2）</source>
        <translation>out of range (control mode changed to %1 as well; range %2)</translation>
    </message>
    <message>
        <source>以下参数不能发送，未发送任何参数，请改正后再发送：</source>
        <translation>These parameters cannot be sent; nothing was sent. Correct them and send again:</translation>
    </message>
    <message>
        <source>%1%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>只能是 0 到 %2（没有模式 %1）</source>
        <translation>only 0 to %2 (there is no mode %1)</translation>
    </message>
    <message>
        <source>%1 %2 超出建议范围 %3</source>
        <translation>%1 %2 is outside the recommended range %3</translation>
    </message>
</context>
<context>
    <name>qn::Prompter</name>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>是</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>No</translation>
    </message>
</context>
<context>
    <name>qn::ReportMaker</name>
    <message>
        <source>生成报告：卡%1</source>
        <translation>Make report: card %1</translation>
    </message>
    <message>
        <source>操作人员</source>
        <translation>Operator</translation>
    </message>
    <message>
        <source>设备或现场</source>
        <translation>Machine or site</translation>
    </message>
    <message>
        <source>备注</source>
        <translation>Notes</translation>
    </message>
    <message>
        <source>下一步：选择文件</source>
        <translation>Next: choose file</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>生成报告</source>
        <translation>Make report</translation>
    </message>
    <message>
        <source>PDF 文件 (*.pdf)</source>
        <translation>PDF files (*.pdf)</translation>
    </message>
    <message>
        <source>报告未生成：%1</source>
        <translation>Report not made: %1</translation>
    </message>
    <message>
        <source>生成报告失败：%1
%2</source>
        <translation>Could not make the report: %1
%2</translation>
    </message>
    <message>
        <source>卡%1的报告已保存到 %2</source>
        <translation>Report of card %1 saved to %2</translation>
    </message>
</context>
<context>
    <name>qn::SetFile</name>
    <message>
        <source>引号中的“\”之后只能是 \、&quot; 或 x 加两位十六进制数</source>
        <translation>inside quotes, &quot;\&quot; may only be followed by \, &quot; or x and two hex digits</translation>
    </message>
    <message>
        <source>引号没有闭合</source>
        <translation>quote not closed</translation>
    </message>
    <message>
        <source>引号之后还有内容</source>
        <translation>text after the closing quote</translation>
    </message>
    <message>
        <source>第 %1 行</source>
        <translation>line %1</translation>
    </message>
    <message>
        <source>文件含有零字节，不是文本文件（参数文件是 UTF-8 文本）</source>
        <translation>the file contains zero bytes, not a text file (parameter files are UTF-8 text)</translation>
    </message>
    <message>
        <source>无法识别：“%1”</source>
        <translation>not understood: &quot;%1&quot;</translation>
    </message>
    <message>
        <source>“%1”重复（%2已有）</source>
        <translation>&quot;%1&quot; repeated (already on %2)</translation>
    </message>
    <message>
        <source>文件格式“%1”不受支持（本程序读格式 %2）</source>
        <translation>file format &quot;%1&quot; not supported (this program reads format %2)</translation>
    </message>
    <message>
        <source>卡号“%1”不是 1 到 4</source>
        <translation>card number &quot;%1&quot; is not 1 to 4</translation>
    </message>
    <message>
        <source>未知的项“%1”</source>
        <translation>unknown item &quot;%1&quot;</translation>
    </message>
    <message>
        <source>%1-%2 %3 重复（%4已有）</source>
        <translation>%1-%2 %3 repeated (already on %4)</translation>
    </message>
    <message>
        <source>文件中没有卡号（card = 1 到 4）</source>
        <translation>no card number in the file (card = 1 to 4)</translation>
    </message>
    <message>
        <source>文件中没有参数</source>
        <translation>no parameters in the file</translation>
    </message>
    <message>
        <source>没有卡%1</source>
        <translation>no card %1</translation>
    </message>
    <message>
        <source>没有参数 %1（%2）</source>
        <translation>no parameter %1 (%2)</translation>
    </message>
    <message>
        <source>%1 是 %2（%3），不是 %4</source>
        <translation>%1 is %2 (%3), not %4</translation>
    </message>
    <message>
        <source>%1没有值</source>
        <translation>%1 has no value</translation>
    </message>
    <message>
        <source>%1的值“%2”不是数字</source>
        <translation>value &quot;%2&quot; of %1 is not a number</translation>
    </message>
    <message>
        <source>，控制模式 %1</source>
        <translation>, control mode %1</translation>
    </message>
    <message>
        <source>%1的值 %2 超出范围（%3）</source>
        <translation>value %2 of %1 out of range (%3)</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>……另有 %1 处</source>
        <translation>... and %1 more</translation>
    </message>
    <message>
        <source>文件太大（%1 字节，上限 %2 字节），不是参数文件</source>
        <translation>file too large (%1 bytes, limit %2 bytes), not a parameter file</translation>
    </message>
    <message>
        <source>%1的值 %2：%3</source>
        <translation>%1 value %2: %3</translation>
    </message>
    <message>
        <source>没有控制模式 %1（只有 0 到 %2）</source>
        <translation>no control mode %1 (only 0 to %2)</translation>
    </message>
</context>
<context>
    <name>qn::Setpoint</name>
    <message>
        <source>0速度控制</source>
        <translation>0 Speed</translation>
    </message>
    <message>
        <source>1电压控制</source>
        <translation>1 Voltage</translation>
    </message>
    <message>
        <source>2电流控制</source>
        <translation>2 Current</translation>
    </message>
    <message>
        <source>3扭矩控制</source>
        <translation>3 Torque</translation>
    </message>
    <message>
        <source>4VF控制</source>
        <translation>4 V/F</translation>
    </message>
    <message>
        <source>5电角度测试</source>
        <translation>5 Angle test</translation>
    </message>
    <message>
        <source>6设置圈数</source>
        <translation>6 Set turns</translation>
    </message>
    <message>
        <source>控制参数不是数字（%1，%2），命令未发送！</source>
        <translation>Setpoint is not a number (%1, %2); command not sent!</translation>
    </message>
    <message>
        <source>控制参数%1（%2），命令未发送！</source>
        <translation>Setpoint: %1 (%2); command not sent!</translation>
    </message>
    <message>
        <source>控制参数超出范围（%1），命令未发送！</source>
        <translation>Setpoint out of range (%1); command not sent!</translation>
    </message>
</context>
</TS>
