# shellcheck shell=bash
# Helpers for end-to-end scripts that hold deskcar's window against the first frame that the
# headless toolkit draws over the same background (render_first_frame). Source after
# lib/x11.sh and start_work. In the scratch folder: frame.png, that frame; frame-blanked.png,
# the same with the controls blanked (blank_controls); legend.ppm, the key legend it draws;
# start.png, the screenshot after start (first_frame_shown takes it).

# The controls that are windows of their own, drawn over the pane (left,top right,bottom).
panel="8,8 263,103"
combo="364,388 468,410"
go="424,416 464,432"
exit_button="16,16 72,40"
# The legend lies in the panel at 10,10; "Exit" covers this much of it.
legend_geometry=252x92+10+10
exit_on_legend="6,6 62,30"
# The placeholder's text: the combo box's rectangle inside its frame, left of the arrow.
text_area=84x17+367+391

blank_controls() { # IN OUT
    convert "$1" -fill black -draw "rectangle $panel" -draw "rectangle $combo" \
        -draw "rectangle $go" "$2"
}

# How many pixels of `geometry` differ between two pictures.
differing() { # A B geometry
    convert "$1" -crop "$3" +repage "$work/a.png"
    convert "$2" -crop "$3" +repage "$work/b.png"
    compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1 || true
}

# Most of a control's rectangle (90%) is not the pane beneath it.
covers_pane() { # left,top right,bottom
    local left=${1%%,*} top=${1#*,} right=${1##* } bottom=${1##*,}
    top=${top%% *} right=${right%%,*}
    local w=$((right - left + 1)) h=$((bottom - top + 1))
    (($(differing "$work/start.png" "$work/frame.png" "${w}x${h}+${left}+${top}") * 10 >= w * h * 9))
}

first_frame_shown() {
    shot "$work/start.png"
    blank_controls "$work/start.png" "$work/start-blanked.png"
    same_picture "$work/start-blanked.png" "$work/frame-blanked.png"
}

# The legend shown around "Exit", and every control over the pane, in start.png.
check_legend_and_controls() {
    convert "$work/start.png" -crop "$legend_geometry" +repage -fill black \
        -draw "rectangle $exit_on_legend" "$work/legend-shown.png"
    convert "$work/legend.ppm" -fill black -draw "rectangle $exit_on_legend" \
        "$work/legend-drawn.png"
    check "the panel shows the key legend pixel for pixel around \"Exit\"" \
        same_picture "$work/legend-shown.png" "$work/legend-drawn.png"
    local control
    for control in "$panel" "$combo" "$go" "$exit_button"; do
        check "the control at $control is drawn over the pane" covers_pane "$control"
    done
}
