# Sourced by the bench scripts: a complete stored set for Linamp_232 on COM9,
# every preset at its default size, the window at preset $2.
#   write_terminal_settings FILE PRESET
write_terminal_settings() {
  local file=$1 preset=$2 i=1 hw sizes=(137:259 216:508 283:752 351:1000 488:1424)
  {
    echo "[General]"
    for k in ApplicationTop ApplicationLeft ApplicationKeypadTop ApplicationKeypadLeft \
             ApplicationKeypadVisible ApplicationJKeypadVisible; do echo "$k=0"; done
    hw=${sizes[$((preset - 1))]}
    echo "ApplicationHeight=${hw%:*}"; echo "ApplicationWidth=${hw#*:}"
    for hw in "${sizes[@]}"; do
      echo "ApplicationPreset${i}Height=${hw%:*}"; echo "ApplicationPreset${i}Width=${hw#*:}"; i=$((i+1)); done
    echo "ApplicationPresetItem=$preset"; echo "COM_ID=9"
  } > "$file"
}
