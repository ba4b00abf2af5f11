// line_editor
