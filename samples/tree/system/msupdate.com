TARNEX SAMPLE TROJAN "Demo.Keylogger" - harmless test file.
