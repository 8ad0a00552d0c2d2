#!/usr/bin/env bash
# Commissions drive card 2 end to end with qnpmsm-cli, as a production line
# checks a drive: loads a parameter set and verifies it on the card, starts
# the motor, checks that it reaches the set's speed, stops it and checks
# that it comes to rest.
#
#   scripts/commission_card2.sh SET.qnp [--tcp HOST:PORT | --serial PORT[@BAUD]]
#
# Without a link the program takes the one selected in qnpmsm.ini. The set
# must run the card in speed mode (runmode 0); its runparm is the speed to
# reach. QNPMSM_CLI names the program (default: qnpmsm-cli on the PATH, else
# build/bin/qnpmsm-cli of this tree).
#
# Exit status: 0 commissioned; the program's own when a step fails (3 link,
# nothing sent; 4 set refused; 5 not verified or no answer; 6 partly sent;
# 7 result not printed; 130 interrupted); 10 speed not reached or motor not
# at rest. Once the load has begun, any failure stops card 2 first.
set -uo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 SET.qnp [--tcp HOST:PORT | --serial PORT[@BAUD]]" >&2
  exit 2
fi
set_file=$1
shift
link=("$@")
cli=${QNPMSM_CLI:-}
if [ -z "$cli" ]; then
  if command -v qnpmsm-cli >/dev/null; then
    cli=qnpmsm-cli
  else
    cli="$(cd "$(dirname "$0")/.." && pwd)/build/bin/qnpmsm-cli"
  fi
fi
card=2
tolerance_pct=2 # of the target speed
settle_s=5      # to reach it
rest_rpm=30     # below this a stopped motor is at rest
rest_s=3

run() { "$cli" "${link[@]}" "$@"; }
fail() {
  local rc=$1
  shift
  echo "调试失败：$*" >&2
  run stop "$card" >/dev/null || true
  exit "$rc"
}
# The value of a row of the live table: live_value CAPTION
live_value() { awk -v c="$1" '$1 == c { print $2 }' <<<"$live"; }

value_in_file() { awk -F'[=#]' -v k="$1" '$1 ~ "^" k " " { gsub(/[ \t]/, "", $2); print $2 }' "$set_file"; }
mode=$(value_in_file "0-2")
target=$(value_in_file "0-3")
if [ "$mode" != 0 ] || ! [[ $target =~ ^-?[0-9]+$ ]]; then
  echo "参数文件须为转速控制（runmode = 0）并给出 runparm：$set_file" >&2
  exit 4
fi

echo "1. 载入参数并校验：$set_file"
run load "$card" "$set_file" --verify || fail $? "参数未写入或校验未通过"

echo "2. 启动电机"
run start "$card" || fail $? "启动命令未发出"

echo "3. 检查转速：目标 $target R/M，允许 ±$tolerance_pct%，$settle_s 秒内"
deadline=$((SECONDS + settle_s))
while :; do
  live=$(run live "$card") || fail $? "读不到实时数据"
  speed=$(live_value 转速)
  diff=$((speed - target))
  span=$((target < 0 ? -target : target))
  if (((diff < 0 ? -diff : diff) * 100 <= tolerance_pct * span)); then break; fi
  if ((SECONDS >= deadline)); then
    fail 10 "转速 $speed R/M，$settle_s 秒内未达到 $target R/M"
  fi
  sleep 0.3
done
echo "   转速 $speed R/M：合格"

echo "4. 停止电机"
run stop "$card" || fail $? "停止命令未发出"
deadline=$((SECONDS + rest_s))
while :; do
  live=$(run live "$card") || fail $? "读不到实时数据"
  speed=$(live_value 转速)
  state=$(live_value 系统状态)
  if [ "$state" = STO ] && ((speed < rest_rpm && speed > -rest_rpm)); then break; fi
  if ((SECONDS >= deadline)); then
    fail 10 "停止后 $rest_s 秒仍未静止：$state，转速 $speed R/M"
  fi
  sleep 0.3
done
echo "   已静止：$state，转速 $speed R/M"
echo "卡$card 调试完成"
