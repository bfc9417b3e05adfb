// The edit library; its parts add their own sources beside this one.
