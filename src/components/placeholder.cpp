// The components layer starts with the grouped list's model.
