// The interface's icon names. All but the hand-drawn ones come from the
// lucide-static set; the hand-drawn ones have no counterpart there.
export const HAND_DRAWN_ICONS = ['apple-logo', 'google-logo', 'square-lefthalf-filled', 'function'];

export const ICON_NAMES = [
  'activity', 'apple', 'apple-logo', 'arrow-down', 'arrow-down-right', 'arrow-left-right', 'arrow-right',
  'arrow-up', 'arrow-up-down', 'arrow-up-right', 'audio-lines', 'badge-check', 'banknote', 'bell-dot',
  'briefcase', 'chart-line', 'chart-pie', 'chart-spline', 'check', 'chevron-down', 'chevron-left',
  'chevron-right', 'chevron-up', 'chevrons-up-down', 'circle', 'circle-alert', 'circle-arrow-down',
  'circle-arrow-up', 'circle-check', 'circle-dot', 'circle-ellipsis', 'circle-minus', 'circle-pause',
  'circle-question-mark', 'circle-stop', 'circle-user', 'circle-x', 'clock', 'clock-alert', 'contrast', 'copy',
  'cpu', 'download', 'ellipsis', 'eye', 'eye-off', 'file-search', 'file-text', 'flag', 'folder', 'function',
  'gauge', 'globe', 'google-logo', 'grid-3x3', 'hash', 'headphones', 'history', 'hourglass', 'image',
  'image-off', 'inbox', 'info', 'key-round', 'landmark', 'laptop-minimal', 'layers', 'layout-grid', 'life-buoy',
  'link', 'list-checks', 'lock', 'log-out', 'mail', 'maximize-2', 'message-square-text', 'messages-square',
  'mic', 'mic-off', 'minimize-2', 'minus', 'network', 'newspaper', 'panel-left', 'panel-right', 'pencil',
  'play', 'plus', 'puzzle', 'refresh-ccw-dot', 'rotate-ccw', 'rotate-cw', 'search', 'search-x', 'send',
  'settings', 'share', 'shield', 'shield-alert', 'shield-check', 'sliders-horizontal', 'smartphone',
  'smartphone-nfc', 'square', 'square-arrow-out-up-right', 'square-check', 'square-function',
  'square-lefthalf-filled', 'square-pen', 'table', 'text-search', 'trash-2', 'triangle-alert', 'user',
  'volume-2', 'wifi-off', 'x', 'zap', 'zap-off', 'zoom-in', 'zoom-out',
];
