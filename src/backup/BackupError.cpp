/*
 * Factories for the three common failures; read and invalid-type failures are flagged as reading,
 * a write failure is not.
 */
#include "backup/BackupError.h"

BackupError BackupError::readFailed() { return BackupError(QStringLiteral("Não foi possível ler arquivo"), true); }

BackupError BackupError::writeFailed() { return BackupError(QStringLiteral("Não foi possível gravar arquivo")); }

BackupError BackupError::invalidType() { return BackupError(QStringLiteral("Tipo de arquivo inválido"), true); }
